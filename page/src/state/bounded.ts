// Texts from the engine can be of any length, and a browser takes seconds to
// lay out megabytes of text: one 5 MB title once made every click wait. Every
// text the page draws from the document is cut here first, at a sensible
// length and at a boundary between characters as the user sees them.

/** How much a row, a label, a name or a one-line title shows. */
export const ROW_LIMIT = 200;
/** How much of a title the detail shows at first. */
export const TITLE_LIMIT = 200;
/** How much a status word in a pill shows: pills stay on one line. */
export const PILL_LIMIT = 40;
/** How much of an error or a notice the banner shows at first. */
export const BANNER_LIMIT = 240;
/** How much of a paragraph shows at first. */
export const TEXT_LIMIT = 3000;
/** How much of a document meant to be read whole (a playbook) shows at first. */
export const DOCUMENT_LIMIT = 10_000;
/**
 * How much more each press of a "Show more" shows once the rest is longer
 * than this: a hundred thousand characters still draw in well under a second.
 */
export const MORE_STEP = 100_000;

const graphemes = typeof Intl.Segmenter === "function" ? new Intl.Segmenter(undefined, { granularity: "grapheme" }) : null;
// No grapheme cluster the page meets is anywhere near this long; looking only
// this far around the cut keeps cutting cheap for texts of any length.
const CLUSTER_REACH = 64;

/** Where to cut the text so that at most `limit` UTF-16 units stay: a grapheme boundary. */
export function cutIndex(text: string, limit: number): number {
    if (text.length <= limit) return text.length;
    if (graphemes) {
        const start = Math.max(0, limit - CLUSTER_REACH);
        const around = text.slice(start, limit + CLUSTER_REACH);
        const containing = graphemes.segment(around).containing(limit - start);
        if (containing) return start + containing.index;
    }
    // Without a segmenter, at least keep surrogate pairs whole.
    const code = text.charCodeAt(limit - 1);
    return code >= 0xd800 && code <= 0xdbff ? limit - 1 : limit;
}

/**
 * The text cut to at most `limit` units and marked with an ellipsis when it
 * was cut; a missing text is empty. One line of anything from the engine
 * goes through here.
 */
export function clip(text: string | null | undefined, limit = ROW_LIMIT): string {
    if (!text) return "";
    const cut = cutIndex(text, limit);
    return cut === text.length ? text : `${text.slice(0, cut)}…`;
}

/** A text for a tooltip: null when it is empty, else cut like a row. */
export function hint(text: string | null | undefined): string | undefined {
    return text ? clip(text, ROW_LIMIT) : undefined;
}
