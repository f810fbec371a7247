#include "web/WebWorkspaceViewScripts.h"

namespace tessary::web::scripts {

namespace {

// The event's name goes into both scripts from the one constant.
std::string withEvent(std::string_view before, std::string_view after) {
    std::string script(before);
    script += '"';
    script += bridgeEvent;
    script += '"';
    script += after;
    return script;
}

}  // namespace

const std::string& privateWorldListener() {
    // The detail must be text: an object would not cross between worlds.
    static const std::string script = withEvent(R"JS((() => {
    const handler = window.webkit.messageHandlers.tessary;
    document.addEventListener()JS",
                                                R"JS(, (event) => {
        if (typeof event.detail !== "string") return;
        let body;
        try {
            body = JSON.parse(event.detail);
        } catch (error) {
            return;
        }
        handler.postMessage(body);
    });
})();)JS");
    return script;
}

const std::string& pageWorldBridge() {
    // The functions are taken at document start so that later page scripts
    // that replace globals cannot change what a post sends.
    static const std::string script = withEvent(R"JS((() => {
    const stringify = JSON.stringify;
    const Event = CustomEvent;
    const dispatch = EventTarget.prototype.dispatchEvent;
    const target = document;
    const postMessage = (body) => {
        const detail = stringify(body);
        if (typeof detail !== "string") return;
        dispatch.call(target, new Event()JS",
                                                R"JS(, { detail }));
    };
    const tessary = Object.freeze({ postMessage });
    Object.defineProperty(window, "webkit", {
        value: Object.freeze({ messageHandlers: Object.freeze({ tessary }) }),
    });
    Object.defineProperty(window, "open", { value: () => null });
})();)JS");
    return script;
}

const char* deliveryBody() {
    // The snapshot is kept under a symbol, out of the way of the page's own
    // names, and not enumerable.
    return "const pieces = Symbol.for('tessary.pieces'); "
           "let text = stateText; "
           "if (joinPieces) { "
           "  if (!Object.hasOwn(window, pieces)) return false; "
           "  text = window[pieces].join('') + stateText; "
           "  delete window[pieces]; "
           "} "
           "const state = JSON.parse(text); "
           "if (typeof window.tessaryReceive !== 'function') return false; "
           "const held = Symbol.for('tessary.snapshot'); "
           "if (typeof state === 'object' && state !== null) { "
           "  if (keepSnapshot) { "
           "    if (!Object.hasOwn(window, held)) return false; "
           "    state.snapshot = window[held]; "
           "  } else { "
           "    Object.defineProperty(window, held, "
           "      { value: state.snapshot, writable: true, configurable: true }); "
           "  } "
           "} "
           "window.tessaryReceive(state); return true;";
}

const char* pieceBody() {
    // Kept under a symbol, out of the way of the page's own names.
    return "const pieces = Symbol.for('tessary.pieces'); "
           "if (first) { "
           "  Object.defineProperty(window, pieces, "
           "    { value: [], writable: true, configurable: true }); "
           "} else if (!Object.hasOwn(window, pieces)) { "
           "  return false; "
           "} "
           "window[pieces].push(piece); return true;";
}

}  // namespace tessary::web::scripts
