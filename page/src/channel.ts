// The page's only way to the app: the "tessary" script message handler. Every
// body is checked against the app's rules first, because the app drops a bad
// message silently and the user would see a control that does nothing.

import { isValidIntent } from "./intents/rules";

interface MessageHandler {
    postMessage(body: unknown): void;
}

declare global {
    interface Window {
        webkit?: { messageHandlers?: { tessary?: MessageHandler } };
        tessaryReceive?: (state: unknown) => void;
    }
}

export type Poster = (body: { type: string } & Record<string, unknown>) => boolean;

/** Posts an intent; returns false when it was refused here or no app is listening. */
export const post: Poster = (body) => {
    if (!isValidIntent(body)) {
        console.warn(`Tessary did not send the "${body.type}" request: it breaks the app's rules.`);
        return false;
    }
    const handler = window.webkit?.messageHandlers?.tessary;
    if (!handler) return false;
    handler.postMessage(body);
    return true;
};
