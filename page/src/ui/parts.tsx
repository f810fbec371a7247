// Small building blocks shared by every section: buttons, status pills,
// switches, counts and key-value lists.

import type { ComponentChildren, JSX } from "preact";
import { clip, hint, PILL_LIMIT, ROW_LIMIT, TEXT_LIMIT } from "../state/bounded";
import { countLabel } from "../state/derive";

type ButtonTone = "plain" | "primary" | "quiet" | "danger";

export function Button(props: {
    tone?: ButtonTone;
    small?: boolean;
    disabled?: boolean;
    title?: string;
    onClick: () => void;
    children: ComponentChildren;
    testid?: string;
    /** Names this button as a place focus can return to (see focusReturn.ts). */
    focusKey?: string;
    /** Where focus goes when this button leaves the page while it holds focus. */
    focusAfter?: string;
}) {
    const classes = ["btn", `btn-${props.tone ?? "plain"}`, props.small ? "btn-small" : ""].join(" ");
    return (
        <button
            type="button"
            class={classes}
            disabled={props.disabled}
            title={props.title}
            data-testid={props.testid}
            data-focus-key={props.focusKey}
            data-focus-after={props.focusAfter}
            onClick={props.onClick}
        >
            {props.children}
        </button>
    );
}

type Tone = "ok" | "warn" | "danger" | "accent" | "neutral";

// Status words mean different things to different engines; these are the ones
// worth a colour. Anything else stays neutral.
const TONES: [RegExp, Tone][] = [
    [/^(finished|done|ready|connected|merged|delivered|ok|on|configured|complete|completed|healthy|approved)$/i, "ok"],
    [/^(failed|failure|error|blocked|stopped|disconnected|broken|denied|missing|rejected)$/i, "danger"],
    [/^(waiting|needs you|needs approval|pending|review|asking|question|attention|stale|paused|expired)$/i, "warn"],
    [/^(running|marching|working|active|busy|started|in progress|thinking|watching|open)$/i, "accent"],
];

export function toneOf(word: string | null | undefined): Tone {
    // No status word worth a colour is longer than a pill shows.
    if (!word || word.length > PILL_LIMIT) return "neutral";
    const text = word.trim();
    return TONES.find(([pattern]) => pattern.test(text))?.[1] ?? "neutral";
}

/** A status word on one line; a longer text is cut, and the tooltip shows more of it. */
export function Pill(props: { text: string | null | undefined; tone?: Tone; title?: string }) {
    if (!props.text) return null;
    const shown = clip(props.text, PILL_LIMIT);
    return (
        <span
            class={`pill pill-${props.tone ?? toneOf(props.text)}`}
            title={props.title ?? (shown === props.text ? undefined : clip(props.text, ROW_LIMIT))}
        >
            {shown}
        </span>
    );
}

export function Dot(props: { tone: Tone; label?: string }) {
    return <span class={`dot dot-${props.tone}`} role={props.label ? "img" : undefined} aria-label={props.label} />;
}

/**
 * A number in a badge. `says` gives the words a screen reader hears after the
 * number ("items waiting on you"), so the name of the control around it keeps
 * the number and tells what it counts; they are not shown.
 */
export function Count(props: { value: number; tone?: "accent" | "neutral"; says?: (count: number) => string }) {
    if (props.value <= 0) return null;
    return (
        <>
            <span class={`count count-${props.tone ?? "neutral"}`}>{countLabel(props.value)}</span>
            {props.says ? <span class="visually-hidden"> {props.says(props.value)}</span> : null}
        </>
    );
}

/**
 * A count drawn in a row whose name already says it with its meaning ("2
 * soldiers"). The number is drawn by the stylesheet, not written in the
 * page, so it is not also read bare, and the row's written words stay one
 * run that its name repeats.
 */
export function DrawnCount(props: { value: number }) {
    if (props.value <= 0) return null;
    return <span class="count count-neutral count-drawn" data-count={countLabel(props.value)} aria-hidden="true" />;
}

/** The noun for a count: "item" for 1, "items" otherwise. */
export const counted = (one: string, many: string) => (count: number) => (count === 1 ? one : many);

export function Switch(props: {
    checked: boolean;
    disabled?: boolean;
    label: string;
    onChange: (checked: boolean) => void;
    testid?: string;
}) {
    return (
        <button
            type="button"
            role="switch"
            class="switch"
            aria-checked={props.checked}
            aria-label={props.label}
            disabled={props.disabled}
            data-testid={props.testid}
            onClick={() => props.onChange(!props.checked)}
        >
            <span class="switch-knob" />
        </button>
    );
}

export function Empty(props: { title: string; children?: ComponentChildren }) {
    return (
        <div class="empty">
            <div class="empty-title">{props.title}</div>
            {props.children ? <div class="empty-body">{props.children}</div> : null}
        </div>
    );
}

export function Fields(props: { rows: [string, ComponentChildren][] }) {
    const rows = props.rows.filter(([, value]) => value !== null && value !== undefined && value !== "");
    if (rows.length === 0) return null;
    // Labels and plain values may be the engine's; they are cut like any of its texts.
    return (
        <dl class="fields">
            {rows.map(([label, value]) => (
                <div class="field" key={label}>
                    <dt>{clip(label)}</dt>
                    <dd>{typeof value === "string" ? clip(value, TEXT_LIMIT) : value}</dd>
                </div>
            ))}
        </dl>
    );
}

/** A name, path or code in the monospaced face; a plain text is cut like a row. */
export function Mono(props: { children: ComponentChildren; title?: string }) {
    return (
        <code class="mono" title={hint(props.title)}>
            {typeof props.children === "string" ? clip(props.children) : props.children}
        </code>
    );
}

export function Block(props: {
    title: ComponentChildren;
    aside?: ComponentChildren;
    children: ComponentChildren;
    /** The heading's level: 3 under an item's title, 2 right under the section's. */
    level?: 2 | 3;
}) {
    const Heading = props.level === 2 ? "h2" : "h3";
    return (
        <section class="block">
            <header class="block-head">
                <Heading>{props.title}</Heading>
                {props.aside ? <div class="block-aside">{props.aside}</div> : null}
            </header>
            {props.children}
        </section>
    );
}

/** Lists of words (requirements, capabilities) as quiet chips. */
export function Chips(props: { words: string[] | null | undefined; tone?: Tone }) {
    if (!props.words || props.words.length === 0) return null;
    return (
        <ul class="chips">
            {props.words.map((word, index) => (
                <li
                    key={`${index}:${word}`}
                    class={`chip chip-${props.tone ?? "neutral"}`}
                    title={word.length > PILL_LIMIT ? clip(word, ROW_LIMIT) : undefined}
                >
                    {clip(word, PILL_LIMIT)}
                </li>
            ))}
        </ul>
    );
}

export type Handler = JSX.GenericEventHandler<HTMLElement>;
