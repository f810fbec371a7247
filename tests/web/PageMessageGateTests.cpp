/*
 * Checks admitMessage against the expected index address. Each case starts from a valid message
 * and changes one field. A different handler name, a subframe, an older web view, a page-scheme or
 * missing frame address, a web view showing another file, or a body whose type is a number is
 * refused. Without an index, nothing is admitted.
 */
#include <gtest/gtest.h>

#include "web/PageMessageGate.h"

namespace tessary::web {
namespace {

TEST(PageMessageGate, AdmitsOnlyTheOwnPagesMainFrameUnderTessary) {
    const std::string index = "file:///opt/tessary/Resources/Web/index.html";
    // The web view address carries a fragment and the frame address does not, yet the unchanged
    // message is admitted.
    const PageMessage valid{
        "tessary", true, true, index, index + "#work", boost::json::object{{"type", "ready"}}};
    struct Case {
        const char* name;
        void (*change)(PageMessage&);
        bool admitted;
    };
    const Case cases[] = {
        {"the page itself", [](PageMessage&) {}, true},
        {"another handler", [](PageMessage& m) { m.handlerName = "tessary2"; }, false},
        {"a frame inside the page", [](PageMessage& m) { m.fromMainFrame = false; }, false},
        {"an earlier web view", [](PageMessage& m) { m.fromCurrentWebView = false; }, false},
        {"a general's page as the sender",
         [](PageMessage& m) { m.frameURL = "tessary-page://alpha"; }, false},
        {"a frame without address", [](PageMessage& m) { m.frameURL.reset(); }, false},
        {"the web view navigated elsewhere",
         [](PageMessage& m) { m.webViewURL = "file:///opt/tessary/Resources/Web/x.html"; }, false},
        {"an invalid body",
         [](PageMessage& m) {
             m.body = boost::json::object{{"type", 1}};
         },
         false},
    };
    for (const auto& c : cases) {
        PageMessage message = valid;
        c.change(message);
        EXPECT_EQ(admitMessage(message, index).has_value(), c.admitted) << c.name;
    }
    EXPECT_FALSE(admitMessage(valid, std::nullopt)) << "no page found yet";
}

}  // namespace
}  // namespace tessary::web
