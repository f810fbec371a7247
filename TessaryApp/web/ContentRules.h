#pragma once

// The content rules that confine the workspace page to local resources: every
// load whose address starts with a scheme is blocked, except tessary-app,
// data, blob and tessary-page addresses (scheme letters in any case).
//
// File addresses are blocked with the rest. The page is served under the
// app's own scheme (WebFolderSchemeHandler), which checks the decoded,
// resolved path of each request against the page's folder; a rule can only
// look at the address still percent-encoded, which "%2F" gets around.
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

}  // namespace tessary::web
