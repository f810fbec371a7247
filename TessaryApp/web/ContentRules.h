#pragma once

// The content rules that confine the workspace page to local resources: every
// load whose address starts with a scheme is blocked, except file, data, blob
// and tessary-page addresses (scheme letters in any case).
//
// The web engine compiles the rules text once and keeps the compiled list
// under an identifier derived from the text, so a changed text is compiled
// anew while an unchanged one is only looked up.

#include <string>

namespace tessary::web {

// The rules as compact JSON, the form the web engine's filter store reads.
[[nodiscard]] const std::string& contentRulesText();

// "TessaryLocalResources-" and the first 8 bytes of the SHA-256 digest of the
// rules text, as 16 lower-case hexadecimal digits.
[[nodiscard]] const std::string& contentRulesIdentifier();

// The identifier for any rules text; exposed so a change of the text can be
// shown to change the identifier.
[[nodiscard]] std::string contentRulesIdentifier(const std::string& rulesText);

// A second list, kept apart from the one above, that confines file loads to
// the page's own folder: every file address is blocked except those that
// start with `webFolderURL`, the folder's file URL ending in "/". The page may
// then read what sits beside it and nothing else on the disk. Each list is
// judged on its own and a load that either blocks does not happen, so the
// first list stays as it is.
[[nodiscard]] std::string webFolderRulesText(const std::string& webFolderURL);

// "TessaryWebFolder-" and 16 hexadecimal digits of the text's digest, as for
// the first list; the text names the folder, so each bundle location has its
// own compiled list.
[[nodiscard]] std::string webFolderRulesIdentifier(const std::string& rulesText);

}  // namespace tessary::web
