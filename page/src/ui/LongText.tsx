// A long text from the engine drawn cut (see state/bounded.ts), with a button
// that shows more of it where reading the rest matters.

import type { JSX } from "preact";
import { useState } from "preact/hooks";
import { cutIndex, MORE_STEP } from "../state/bounded";

export { BANNER_LIMIT, clip, cutIndex, DOCUMENT_LIMIT, hint, MORE_STEP, PILL_LIMIT, ROW_LIMIT, TEXT_LIMIT, TITLE_LIMIT } from "../state/bounded";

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
    as?: "p" | "h2" | "div" | "span" | "pre";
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
