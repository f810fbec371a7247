// A click on a row shows that row selected at once, while the app's document
// that confirms it is on its way: in a busy workspace the round trip through
// the app (a new document of megabytes, sent, parsed and drawn) takes a moment
// the user sees. The app's documents stay the truth. The selection shown ahead
// of them gives way as soon as a document carries it, or carries a selection
// that was never shown here (the app chose another), and after a while when
// no document answers at all. Only documents that still carry a selection
// shown before the click, which were on their way when the user clicked,
// leave it in place.

import { post } from "../channel";
import { intent } from "../intents/build";

/** How long a selection is shown ahead of a document that never comes. */
export const GIVE_WAY_MS = 2000;

interface Ahead {
    id: string;
    /** Selections shown before the click, which documents on their way may still carry. */
    earlier: Set<string | null>;
    timer: number;
}

let ahead: Ahead | null = null;
let shown: string | null = null;
let redraw: () => void = () => {};

/** Tells the module how to draw the page again with the current document. */
export function onRedraw(draw: () => void): void {
    redraw = draw;
}

/** Asks the app to select the item, and shows it selected meanwhile. */
export function selectAhead(id: string): void {
    if (!post(intent.select(id))) return;
    const earlier = ahead?.earlier ?? new Set<string | null>();
    earlier.add(shown);
    if (ahead) window.clearTimeout(ahead.timer);
    ahead = { id, earlier, timer: window.setTimeout(giveWay, GIVE_WAY_MS) };
    redraw();
}

function giveWay(): void {
    ahead = null;
    redraw();
}

/** The selection to draw with a document whose own selection is `fromApp`. */
export function selectionToShow(fromApp: string | null): string | null {
    if (ahead && (fromApp === ahead.id || !ahead.earlier.has(fromApp))) {
        window.clearTimeout(ahead.timer);
        ahead = null;
    }
    shown = ahead ? ahead.id : fromApp;
    return shown;
}
