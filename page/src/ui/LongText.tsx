// Texts from the engine can be of any length, and a browser takes seconds to
// lay out megabytes of text: one 5 MB title once made every click wait. So a
// long text is drawn cut at a sensible length, at a boundary between
// characters as the user sees them, and where reading the rest matters a
// button shows more of it.

import type { JSX } from "preact";
import { useState } from "preact/hooks";

/** How much a row or a one-line title shows. */
export const ROW_LIMIT = 200;
/** How much of a title the detail shows at first. */
export const TITLE_LIMIT = 200;
/** How much of a paragraph the detail shows at first. */
export const TEXT_LIMIT = 3000;
/**
 * How much more each press shows once the rest is longer than this: a
 * hundred thousand characters still draw in well under a second.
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

/** The text cut to at most `limit` units and marked with an ellipsis when it was cut. */
export function clip(text: string, limit: number): string {
    const cut = cutIndex(text, limit);
    return cut === text.length ? text : `${text.slice(0, cut)}…`;
}

/**
 * A text drawn cut at `limit`, with a button that shows the rest: all of it
 * when the rest is within MORE_STEP, else MORE_STEP more at a time, and once
 * all is shown, less again. `name` says what the text is ("title",
 * "problem"), for the button's accessible name and its test id.
 */
export function LongText(props: {
    text: string;
    limit: number;
    name: string;
    /** Names the text for tests when `name` alone would not; `name` otherwise. */
    testid?: string;
    as?: "p" | "h2" | "div" | "span";
    class?: string;
}) {
    const Tag = (props.as ?? "p") as keyof JSX.IntrinsicElements;
    const testid = props.testid ?? props.name;
    // The length shown, for the text it was chosen for; another text starts cut again.
    const [expanded, setExpanded] = useState<{ text: string; length: number } | null>(null);
    const length = expanded && expanded.text === props.text ? expanded.length : props.limit;
    const cut = cutIndex(props.text, length);
    const whole = cut === props.text.length;
    const body = (
        <Tag class={props.class} data-testid={`long-text:${testid}`}>
            {whole ? props.text : `${props.text.slice(0, cut)}…`}
        </Tag>
    );
    if (props.text.length <= props.limit) return body;

    const rest = props.text.length - cut;
    const [label, next] = whole
        ? (["Show less", props.limit] as const)
        : rest <= MORE_STEP
          ? (["Show all", props.text.length] as const)
          : (["Show more", length + MORE_STEP] as const);
    const what = whole ? "" : ` (${rest.toLocaleString()} more characters)`;
    return (
        <>
            {body}
            <button
                type="button"
                class="link-button show-all"
                data-testid={`show-all:${testid}`}
                aria-label={`${label} of the ${props.name}${what}`}
                onClick={() => setExpanded({ text: props.text, length: next })}
            >
                {label}
            </button>
        </>
    );
}
