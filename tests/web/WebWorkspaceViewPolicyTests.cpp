// The navigation rules of the web view, without a web view: what may load in
// which frame, and which followed links go to the browser.

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "web/WebWorkspaceViewPolicy.h"

namespace tessary::web {
namespace {

using testing::TempFolder;

// Gives each test two real files in a temporary Web folder: the app's own page and a sibling, both
// as file addresses.
class PolicyTest : public ::testing::Test {
  protected:
    TempFolder folder;
    // Members initialise in declaration order, so the folder exists before these two files are
    // written into it.
    std::string index = TempFolder::url(folder.write("Web/index.html", "<!doctype html>"));
    std::string other = TempFolder::url(folder.write("Web/other.html", "<!doctype html>"));
};

// Table-driven: same-window navigations are used only for the page itself (a fragment passes, a
// query does not) or a tessary-page address in any letter case. New windows are never used, and a
// followed http or https link from the shown page is handed to the browser instead.
TEST_F(PolicyTest, NavigationsGoOnOnlyTowardsThePageOrAGeneralsPage) {
    using Kind = NavigationKind;
    struct Case {
        const char* name;
        Kind kind;
        std::string url;
        bool link;
        bool pageShown;  // the top frame shows the own page
        PolicyVerdict verdict;
        // When true, the decision's openOutside must be the case's own URL, unchanged.
        bool opensOutside;
    };
    const Case cases[] = {
        {"the page itself", Kind::sameWindow, index, false, false, PolicyVerdict::use, false},
        {"the page with a fragment", Kind::sameWindow, index + "#work", true, true,
         PolicyVerdict::use, false},
        {"a general's page", Kind::sameWindow, "tessary-page://alpha", false, true,
         PolicyVerdict::use, false},
        {"a general's page, scheme in capitals", Kind::sameWindow, "TESSARY-PAGE://alpha", false,
         true, PolicyVerdict::use, false},
        {"another file", Kind::sameWindow, other, true, true, PolicyVerdict::ignore, false},
        {"the page with a query", Kind::sameWindow, index + "?x=1", false, true,
         PolicyVerdict::ignore, false},
        {"a followed web link", Kind::sameWindow, "https://example.com/a", true, true,
         PolicyVerdict::ignore, true},
        {"a followed http link, scheme in capitals", Kind::sameWindow, "HTTP://example.com/", true,
         true, PolicyVerdict::ignore, true},
        {"a web address not followed by the user", Kind::sameWindow, "https://example.com/", false,
         true, PolicyVerdict::ignore, false},
        {"a followed mail link", Kind::sameWindow, "mailto:someone@example.com", true, true,
         PolicyVerdict::ignore, false},
        {"a followed web link from another document", Kind::sameWindow, "https://example.com/",
         true, false, PolicyVerdict::ignore, false},
        {"a data frame", Kind::sameWindow, "data:text/html,hi", false, true, PolicyVerdict::ignore,
         false},
        {"a web link into a new window", Kind::newWindow, "https://example.com/", true, true,
         PolicyVerdict::ignore, true},
        {"the page into a new window", Kind::newWindow, index, true, true, PolicyVerdict::ignore,
         false},
        {"a general's page into a new window", Kind::newWindow, "tessary-page://alpha", true, true,
         PolicyVerdict::ignore, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A pageShown of false puts the sibling file in the top frame, so a link from it is not
        // opened outside.
        const auto current = c.pageShown ? index : other;
        const auto decision = decideNavigation({c.kind, c.url, c.link}, current, index);
        EXPECT_EQ(decision.verdict, c.verdict);
        EXPECT_EQ(decision.openOutside, c.opensOutside ? std::optional(c.url) : std::nullopt);
    }
}

// The top frame may show only the page itself, while inner frames may show only tessary-page
// addresses; data and blob responses in inner frames are refused.
TEST_F(PolicyTest, ResponsesAreJudgedByTheFrameThatShowsThem) {
    struct Case {
        ResponseFrame frame;
        std::string url;
        PolicyVerdict verdict;
    };
    const Case cases[] = {
        {ResponseFrame::top, index, PolicyVerdict::use},
        {ResponseFrame::top, "tessary-page://alpha", PolicyVerdict::ignore},
        {ResponseFrame::top, other, PolicyVerdict::ignore},
        {ResponseFrame::inner, "tessary-page://alpha", PolicyVerdict::use},
        {ResponseFrame::inner, index, PolicyVerdict::ignore},
        {ResponseFrame::inner, "data:text/html,hi", PolicyVerdict::ignore},
        {ResponseFrame::inner, "blob:file:///abc", PolicyVerdict::ignore},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decideResponse(c.frame, c.url, index), c.verdict)
            << c.url << (c.frame == ResponseFrame::top ? " in the top frame" : " in a frame");
}

// The app serves the page under its own scheme. A frame inside the page
// must not show the page or its files: same-origin with the top frame, it
// could reach the bridge there.
TEST(PolicyUnderTheAppScheme, OnlyTheTopFrameShowsThePageAndOnlyThePage) {
    const std::string index = "tessary-app://workspace/index.html";
    struct Case {
        ResponseFrame frame;
        std::string url;
        PolicyVerdict verdict;
    };
    // ..%2Findex.html resolves to the page itself and is used, whereas index.html%3Fx names
    // another file and not the page with a query.
    const Case cases[] = {
        {ResponseFrame::top, index, PolicyVerdict::use},
        {ResponseFrame::top, index + "#settings", PolicyVerdict::use},
        {ResponseFrame::top, "tessary-app://workspace/other.html", PolicyVerdict::ignore},
        // Read as the page's scheme reads it: the address of the same file.
        {ResponseFrame::top, "tessary-app://workspace/..%2Findex.html", PolicyVerdict::use},
        {ResponseFrame::top, "tessary-app://workspace/index.html%3Fx", PolicyVerdict::ignore},
        {ResponseFrame::inner, index, PolicyVerdict::ignore},
        {ResponseFrame::inner, "tessary-app://workspace/other.html", PolicyVerdict::ignore},
        {ResponseFrame::inner, "tessary-page://alpha", PolicyVerdict::use},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decideResponse(c.frame, c.url, index), c.verdict)
            << c.url << (c.frame == ResponseFrame::top ? " in the top frame" : " in a frame");
}

// Only http and https addresses open outside, and only while the top frame shows the page; mailto,
// about:blank and anything asked for from another document yield no address.
TEST_F(PolicyTest, NewWindowsFromGeneralsPagesOpenOnlyWebAddresses) {
    struct Case {
        std::string url;
        bool pageShown;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.com/", true, true},        {"http://example.com/", true, true},
        {"mailto:someone@example.com", true, false}, {"about:blank", true, false},
        {"https://example.com/", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(newWindowOutside(c.url, c.pageShown ? index : other, index).has_value(), c.opens)
            << c.url;
}

// The scheme comes back lowercased; text with no colon-terminated scheme, and empty text, both
// give an empty string.
TEST(PolicySchemes, AreReadLowerCasedFromWellFormedAddresses) {
    EXPECT_EQ(schemeOf("HTTPS://example.com"), "https");
    EXPECT_EQ(schemeOf("Tessary-Page://alpha"), "tessary-page");
    EXPECT_EQ(schemeOf("no scheme here"), "");
    EXPECT_EQ(schemeOf(""), "");
}

}  // namespace
}  // namespace tessary::web
