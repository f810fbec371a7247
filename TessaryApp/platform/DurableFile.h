#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "core/Result.h"

namespace tessary::platform {

// Replaces the file with `content` so that neither a reader nor a crash or
// power cut ever finds it half written or empty: the text goes to a new file
// beside it, which is flushed to disk (fsync), renamed over the old one, and
// then the folder is flushed so the rename itself survives. The new file gets
// exactly `mode`. Every file the app replaces goes through here.
[[nodiscard]] Status replaceFileDurably(const std::string& path, std::string_view content,
                                        mode_t mode);

}  // namespace tessary::platform
