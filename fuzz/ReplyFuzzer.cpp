// Feeds arbitrary bytes to the reply decoder as one line. Beyond not
// crashing, every line that decodes must encode in both key orders, decode
// again to equal records and encode again to the same text: decoded records
// are always writable, and writing them is stable.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "model/Codec.h"

namespace {

using tessary::model::decodeResponseLine;
using tessary::model::encodeJSON;
using tessary::model::encodeRecord;
using tessary::model::KeyOrder;
using tessary::model::recordToJSON;

[[noreturn]] void fault(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto reply = decodeResponseLine(line);
    if (!reply) {
        if (reply.error().problem.empty())
            fault("a failure without a problem", reply.error().path);
        return 0;
    }
    for (const auto order : {KeyOrder::declared, KeyOrder::sorted}) {
        const auto text = encodeRecord(*reply, order);
        if (!text)
            fault("a decoded reply did not encode", text.error().describe());
        const auto again = decodeResponseLine(*text);
        if (!again)
            fault("an encoded reply did not decode", again.error().describe());
        if (!(*again == *reply))
            fault("the round trip changed the reply", *text);
        const auto textAgain = encodeRecord(*again, order);
        if (!textAgain || *textAgain != *text)
            fault("encoding is not stable", *text);
        const auto built = recordToJSON(*reply, order);
        if (!built)
            fault("a decoded reply did not build", built.error().describe());
        const auto builtText = encodeJSON(*built, order);
        if (!builtText || *builtText != *text)
            fault("the built value reads differently", *text);
    }
    return 0;
}
