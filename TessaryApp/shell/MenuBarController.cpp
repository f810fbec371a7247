/*
 * Keeps a tray item in step with the store's snapshot and the preferences: watching_ runs refresh
 * after either changes, which creates or drops the item as showInMenuBar says and sets its icon
 * and label from the count of waiting items. The item calls back into menu for its entries: a
 * header, up to five waiting rows and the app's own entries. Rows name their projects only when
 * the items or the open projects span more than one. Every menu action goes through later, so it
 * runs on the scheduler rather than inside the tray's callback.
 */
#include "shell/MenuBarController.h"

#include <algorithm>
#include <set>

#include "integrations/GraphemeText.h"

namespace tessary::shell {

namespace {

// Seven waiting items give the header "7 need you" but only the first five rows.
constexpr std::size_t maxRows = 5;

std::string needYou(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " needs you" : " need you");
}

}  // namespace

// Zero gives "Tessary"; two give "Tessary, 2 need you".
std::string menuBarLabel(std::size_t count) {
    return count == 0 ? "Tessary" : "Tessary, " + needYou(count);
}

std::string menuBarHeader(std::size_t count) {
    return count == 0 ? "Nothing needs you" : needYou(count);
}

std::string trayEntryText(const model::DesktopSnapshot::WaitingItem& item, EntryNaming naming) {
    // With project names a row reads "[project] title", the project cut to its own limit before
    // the whole text is cut to trayEntryLimit.
    if (naming == EntryNaming::titleOnly)
        return integrations::shortenedText(item.title, trayEntryLimit);
    return integrations::composedText(
        {"[", integrations::shortenedText(item.projectName, trayProjectLimit), "] ", item.title},
        trayEntryLimit);
}

MenuBarController::MenuBarController(Setup setup)
    : setup_(std::move(setup)),
      mark_(setup_.labelFont),
      watching_(setup_.scheduler, [this] { refresh(); }) {
    watching_.observe(setup_.store.snapshotWillChange());
    watching_.observe(setup_.preferences.willChange);
    // The first refresh creates and labels the item at once, instead of waiting for a change.
    refresh();
}

MenuBarController::~MenuBarController() = default;

void MenuBarController::refresh() {
    if (!setup_.preferences.showInMenuBar()) {
        // With no item there is nothing to drop, so the preference is written once per hiding, not
        // on every change.
        if (!item_)
            return;
        item_.reset();
        setup_.preferences.setTrayItemShown(false);
        return;
    }
    if (!item_) {
        // The item is made once and reused; its menu callback returns no entries once the watched
        // lifetime has expired, and its shown callback goes through lifetime_.guard.
        item_ = setup_.makeItem(platform::TrayItemSetup{
            setup_.id,
            [this, alive = lifetime_.watch()] {
                return alive.expired() ? std::vector<platform::TrayMenuEntry>{} : menu();
            },
            lifetime_.guard([this](bool shown) { setup_.preferences.setTrayItemShown(shown); }),
        });
    }
    const auto count = waiting().size();
    item_->setIcon(mark_.image(count));
    item_->setLabel(menuBarLabel(count));
}

std::vector<model::DesktopSnapshot::WaitingItem> MenuBarController::waiting() const {
    const auto& snapshot = setup_.store.snapshot();
    // Without a snapshot nothing waits, so the icon and label show a count of zero.
    return snapshot ? snapshot->waitingOnYou() : std::vector<model::DesktopSnapshot::WaitingItem>{};
}

bool MenuBarController::rowsNameProjects(
    const std::vector<model::DesktopSnapshot::WaitingItem>& waiting) const {
    std::set<std::string> roots;
    for (const auto& item : waiting)
        roots.insert(item.projectRoot);
    // Items from two or more projects always name them; otherwise rows name projects when more
    // than one project is open.
    if (roots.size() >= 2)
        return true;
    const auto& snapshot = setup_.store.snapshot();
    if (!snapshot || !snapshot->projects)
        return false;
    const auto open = std::count_if(snapshot->projects->begin(), snapshot->projects->end(),
                                    [](const auto& project) { return project.open == true; });
    return open > 1;
}

std::function<void()> MenuBarController::later(std::function<void()> action) {
    // Menu actions are posted to the scheduler and run on a later turn, not inside the tray's
    // callback; both the posting and the posted action pass through lifetime_.guard.
    return lifetime_.guard(
        [this, guarded = lifetime_.guard(std::move(action))] { setup_.scheduler.post(guarded); });
}

std::vector<platform::TrayMenuEntry> MenuBarController::menu() {
    using Entry = platform::TrayMenuEntry;
    const auto items = waiting();
    const bool named = rowsNameProjects(items);

    std::vector<Entry> entries;
    entries.push_back({Entry::Kind::item, menuBarHeader(items.size()), false, {}, {}});
    const auto rows = std::min(items.size(), maxRows);
    for (std::size_t index = 0; index < rows; ++index) {
        const auto& item = items[index];
        entries.push_back(
            {Entry::Kind::item,
             trayEntryText(item, named ? EntryNaming::withProject : EntryNaming::titleOnly),
             true,
             {},
             later([this, root = item.projectRoot] { showCard(root); })});
    }
    entries.push_back(Entry::separator());
    // The app's own entries have access keys, so that a keyboard user picks
    // them with one letter once the menu is open; the items' titles are the
    // engine's text and keep every underscore as written.
    entries.push_back({Entry::Kind::item,
                       "_Show Tessary",
                       true,
                       {},
                       later([this] { showWindow(); }),
                       Entry::Marks::accessKey});
    entries.push_back({Entry::Kind::item,
                       "S_ettings…",
                       true,
                       {},
                       later([this] { showSettings(); }),
                       Entry::Marks::accessKey});
    entries.push_back(Entry::separator());
    entries.push_back({Entry::Kind::item, "_Quit Tessary", true,
                       platform::TrayShortcut{{"Control"}, "q"}, later([this] { quit(); }),
                       Entry::Marks::accessKey});
    return entries;
}

void MenuBarController::showCard(const std::string& projectRoot) {
    auto& store = setup_.store;
    // No project is opened for an empty root, or when the store already has it.
    if (!projectRoot.empty() && store.repository() != projectRoot) {
        const auto& snapshot = store.snapshot();
        // The all-projects view already shows every project's items.
        if (!snapshot || !snapshot->coversAllProjects())
            store.openProject(projectRoot);
    }
    // The section stays as the user left it.
    setup_.open(std::nullopt);
}

void MenuBarController::showWindow() {
    setup_.open(std::nullopt);
}

void MenuBarController::showSettings() {
    setup_.open(model::WorkspaceSection::settings);
}

void MenuBarController::quit() {
    // Quitting does nothing when no quit function was given.
    if (setup_.quit)
        setup_.quit();
}

}  // namespace tessary::shell
