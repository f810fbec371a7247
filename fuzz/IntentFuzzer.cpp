// Feeds arbitrary bytes to what reads the page's messages: as a posted body
// to the intent parser, and as text to the web-address rule. Beyond not
// crashing, whatever is taken as a web address (the address of an "openURL"
// intent, or a text the rule itself takes) must be a valid URI and a link
// the app's link classification calls a web link: the store opens nothing
// else, so a page link that passed the gate would otherwise fail late.

#include <gio/gio.h>

#include <boost/json/parse.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "integrations/AppLink.h"
#include "web/WebAddress.h"
#include "web/WebWorkspaceIntent.h"

namespace {

using tessary::integrations::AppLink;
using tessary::web::WebWorkspaceIntent;

[[noreturn]] void fault(const char* what, std::string_view detail) {
    std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

void checkTakenAddress(std::string_view address) {
    if (address.find('\0') != std::string_view::npos)
        fault("a web address holds NUL", address);
    const std::string text(address);
    if (!g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr))
        fault("a web address is not a valid URI", address);
    const auto link = AppLink::classify(text);
    if (!link || link->kind != AppLink::Kind::web)
        fault("a web address is not a web link", address);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (tessary::web::isWebAddress(text))
        checkTakenAddress(text);

    boost::system::error_code error;
    const auto body = boost::json::parse(text, error);
    if (error)
        return 0;
    const auto intent = WebWorkspaceIntent::parse(body);
    if (!intent)
        return 0;
    if (const auto* open = std::get_if<WebWorkspaceIntent::OpenURL>(&intent->value))
        checkTakenAddress(open->url);
    return 0;
}
