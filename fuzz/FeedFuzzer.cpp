// Feeds arbitrary bytes to the update feed's reader, and to the reader of its
// signature file. Beyond not crashing: every feed that reads must be written
// again (as the release tool re-signs it) to a text that reads as the same
// feed and writes to the same text; every signature file that reads must be
// the one text the writer gives for its signature, so one signature has one
// file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "updates/Feed.h"
#include "updates/Signing.h"

namespace {

using namespace tessary::updates;

[[noreturn]] void fault(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

void checkSignature(std::string_view text) {
    const auto signature = parseSignatureText(text);
    if (!signature)
        return;
    const std::string written = signatureText(*signature);
    if (parseSignatureText(written) != signature)
        fault("a written signature reads differently", written);
    // The writer's line, and the reader's one allowed line break after it.
    std::string_view line = text;
    if (line.ends_with("\r\n"))
        line.remove_suffix(2);
    else if (line.ends_with('\n'))
        line.remove_suffix(1);
    if (std::string_view(written).substr(0, written.size() - 1) != line)
        fault("a signature read from another text than its own", std::string(text));
}

void checkFeed(std::string_view text) {
    const auto feed = parseFeed(text);
    if (!feed) {
        if (feed.error().empty())
            fault("a refusal without a reason", std::string(text));
        return;
    }
    const std::string written = feedJSON(*feed);
    const auto again = parseFeed(written);
    if (!again)
        fault("a written feed does not read", again.error() + "\n" + written);
    // The writer lists releases newest first, keeping the order of equals.
    Feed expected = *feed;
    std::stable_sort(expected.releases.begin(), expected.releases.end(),
                     [](const Release& a, const Release& b) { return a.build > b.build; });
    if (!(*again == expected))
        fault("the written feed reads as another feed", written);
    if (feedJSON(*again) != written)
        fault("writing is not stable", written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkSignature(text);
    checkFeed(text);
    return 0;
}
