#pragma once

#include <string>

#include "model/DesktopResponse.h"

namespace tessary::model::bench {

// A busy workspace of about 4 MB as one reply: 300 agent items with 20 thread
// events each, 50 human items, patterns and connectors. The content is
// generated deterministically and mixes plain text with escapes and
// non-ASCII letters, as real agent threads do.
[[nodiscard]] DesktopResponse largeReply();

// The same reply as one compact line.
[[nodiscard]] std::string largeReplyLine();

}  // namespace tessary::model::bench
