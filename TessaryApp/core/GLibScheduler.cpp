#include "core/GLibScheduler.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <utility>

namespace tessary::core {

namespace {

// GLib calls back through C frames, which an exception must never cross. A
// task that throws is a programming error; it is reported and swallowed here.
template <class F>
void runAtEdge(F&& f) {
    try {
        f();
    } catch (const std::exception& error) {
        g_critical("A main-loop task threw: %s", error.what());
    } catch (...) {
        g_critical("A main-loop task threw an unknown exception");
    }
}

gboolean runPosted(gpointer data) {
    runAtEdge([data] { (*static_cast<Scheduler::Task*>(data))(); });
    return G_SOURCE_REMOVE;
}

void deletePosted(gpointer data) {
    delete static_cast<Scheduler::Task*>(data);
}

// The source holds the slot weakly: the handle owns it, and a slot that is
// gone means the timer's owner is gone.
using WeakSlot = std::weak_ptr<detail::TimerSlot>;

gboolean runTimer(gpointer data) {
    if (auto slot = static_cast<WeakSlot*>(data)->lock()) {
        runAtEdge([&slot] { detail::fireTimer(*slot); });
    }
    return G_SOURCE_REMOVE;
}

void deleteTimer(gpointer data) {
    delete static_cast<WeakSlot*>(data);
}

}  // namespace

GLibScheduler::GLibScheduler(GMainContext* context)
    : context_(g_main_context_ref(context ? context : g_main_context_default())) {}

GLibScheduler::~GLibScheduler() {
    g_main_context_unref(context_);
}

void GLibScheduler::post(Task task) {
    GSource* source = g_idle_source_new();
    // Default priority, not idle priority: a busy stream of engine output
    // must not starve hand-overs to the main thread.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, runPosted, new Task(std::move(task)), deletePosted);
    g_source_attach(source, context_);
    g_source_unref(source);
}

TimerHandle GLibScheduler::schedule(std::chrono::milliseconds delay, Task task) {
    auto slot = std::make_shared<detail::TimerSlot>();
    slot->task = std::move(task);
    const auto clamped = std::clamp<std::chrono::milliseconds::rep>(
        delay.count(), 0, std::numeric_limits<guint>::max());
    GSource* source = g_timeout_source_new(static_cast<guint>(clamped));
    g_source_set_callback(source, runTimer, new WeakSlot(slot), deleteTimer);
    g_source_attach(source, context_);
    // The slot keeps the source's reference until the timer fires or is
    // cancelled; cancelling takes the source out of the loop.
    std::shared_ptr<GSource> held(source, g_source_unref);
    slot->release = [held] { g_source_destroy(held.get()); };
    return TimerHandle(std::move(slot));
}

Scheduler::TimePoint GLibScheduler::now() const {
    return Clock::now();
}

}  // namespace tessary::core
