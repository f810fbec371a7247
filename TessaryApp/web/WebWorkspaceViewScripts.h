#pragma once

// The scripts the web view runs for the page channel.
//
// WebKitGTK does not say which frame posted a script message, and any frame
// that can see the handler can post. The handler is therefore registered in a
// private script world that no page script can enter, and only the top frame
// gets a way in: a page-world script, injected into the top frame alone, gives
// the page `window.webkit.messageHandlers.tessary.postMessage`, which hands
// the body as JSON text to a listener that the private world keeps on the top
// document. A frame inside the page (a general's page served under the
// tessary-page scheme is sandboxed, so its origin is opaque) has neither the
// page-world function nor access to the top document, so it cannot post.

#include <string>
#include <string_view>

namespace tessary::web::scripts {

// The script message handler's name, as the page knows it.
inline constexpr std::string_view handlerName = "tessary";
// The private world the handler lives in.
inline constexpr std::string_view bridgeWorld = "tessary-bridge";
// The DOM event that carries a message from the page world to the private one.
inline constexpr std::string_view bridgeEvent = "tessary-bridge-post";

// Runs in the private world of the top frame at document start.
[[nodiscard]] const std::string& privateWorldListener();

// Runs in the page world of the top frame at document start: the page's
// postMessage, and a window.open that opens nothing (a new window from the
// page itself is never wanted; generals' pages keep the real one, whose
// requests the web view turns into browser links).
[[nodiscard]] const std::string& pageWorldBridge();

// The delivery body. Its argument "stateText" is the document as text,
// parsed here so that the page still receives an object. With "keepSnapshot"
// 1 the text's snapshot is null and stands for the one the page holds from
// the last whole document, which the body puts back, so the page always
// receives a whole document; the body refuses the delivery if it holds none.
// With "joinPieces" 1 the text is the end of a document whose start came
// before in pieces (see pieceBody); the body refuses it if they are missing.
[[nodiscard]] const char* deliveryBody();

// One piece of a long document, in "piece"; "first" 1 starts a new document
// and drops the pieces of any other. A later piece is refused when the page
// holds no start (it was loaded again meanwhile).
[[nodiscard]] const char* pieceBody();

}  // namespace tessary::web::scripts
