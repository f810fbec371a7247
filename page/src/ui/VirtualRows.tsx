// A list of equal-height rows that puts into the page only the rows near the
// visible part of its scrolling pane. A busy workspace has hundreds of items,
// and building, styling and laying out every row for each document costs far
// more than the few dozen anyone can see.
//
// The list keeps its full height, so the scroll bar is the one the whole list
// would have, and each row sits at its own place. The row that holds focus is
// always drawn, so focus never falls out of the list when the user scrolls it
// away or a document arrives. Arrow keys move through every row, drawn or
// not, and the row they reach is scrolled into view.
//
// To assistive technology the list is a listbox of options, each saying its
// place in the whole list (aria-posinset and aria-setsize), drawn or not. The
// list is one stop of the Tab key: only one row, the focused one, else the
// selected one, else the one focused last, else the first, can be reached
// with Tab, and that row is always drawn too. The arrow keys, Home, End,
// Page Up and Page Down move from row to row.

import type { ComponentChild } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";

/** Rows drawn beyond each edge of the visible part, so a short scroll finds them there. */
const OVERSCAN = 8;
/** The space between rows, as in .rows. */
const GAP = 1;
/**
 * The distance from one row to the next before a list has measured its own.
 * Each measurement updates it, so later lists start from the right value.
 */
let pitchGuess = 45;

/** The rows from `first` up to, not including, `last`; `last` may lie past the end of the list. */
interface Range {
    first: number;
    last: number;
}

function initialRange(pitch: number): Range {
    // The window's height is more than any pane in it can show; the overscan
    // comes with the first scroll.
    return { first: 0, last: Math.ceil(window.innerHeight / pitch) };
}

/** Where the list's top is, in pixels below the top of the pane's visible part. */
function listOffset(list: HTMLElement, scroller: HTMLElement): number {
    return list.getBoundingClientRect().top - scroller.getBoundingClientRect().top - scroller.clientTop;
}

/** The rows that cross the visible part of the pane. */
function visibleRange(list: HTMLElement, scroller: HTMLElement, pitch: number): Range {
    const offset = listOffset(list, scroller);
    const first = Math.max(0, Math.floor(-offset / pitch));
    return { first, last: Math.max(first, Math.ceil((scroller.clientHeight - offset) / pitch)) };
}

/**
 * The rows to draw: the drawn ones while they still cover the visible ones and
 * are not many more, else the visible ones with the overscan. Keeping them
 * spares a drawing for every few pixels of scrolling.
 */
function nextRange(drawn: Range, visible: Range): Range {
    const covers = drawn.first <= visible.first && drawn.last >= visible.last;
    if (covers && drawn.last - drawn.first <= visible.last - visible.first + 4 * OVERSCAN) return drawn;
    return { first: Math.max(0, visible.first - OVERSCAN), last: visible.last + OVERSCAN };
}

/** Where a row is in its list, for the attributes its option carries. */
export interface RowPlace {
    index: number;
    size: number;
    /** Whether this row is the list's one stop of the Tab key. */
    tabStop: boolean;
}

/** The attributes of a row's control as an option of the listbox. */
export function optionAttributes(place: RowPlace, selected?: boolean) {
    return {
        role: "option",
        "aria-selected": selected,
        "aria-posinset": place.index + 1,
        "aria-setsize": place.size,
        tabIndex: place.tabStop ? 0 : -1,
    } as const;
}

/**
 * What a row is called when read out: its words as they stand in the row,
 * then what its marks and bare numbers mean. Read from the row's boxes, the
 * words of two boxes run together in WebKit ("…for your answer3"); the
 * shown words come first and in their order, so the name still holds the
 * row's visible text as one run, for those who speak it to a voice control.
 */
export function spokenRow(shown: (string | null | false | undefined)[], meant: (string | null | false | undefined)[] = []): string {
    const words = (parts: typeof shown) => parts.filter((part): part is string => !!part);
    return [words(shown).join(" "), ...words(meant)].join(", ");
}

export const samePlace = (a: RowPlace, b: RowPlace) => a.index === b.index && a.size === b.size && a.tabStop === b.tabStop;

/** The row each key moves to from row `from` of `count`, `page` rows being what the pane shows. */
const KEY_MOVES: Record<string, (from: number, count: number, page: number) => number> = {
    ArrowDown: (from) => from + 1,
    ArrowUp: (from) => from - 1,
    PageDown: (from, _, page) => from + page,
    PageUp: (from, _, page) => from - page,
    Home: () => 0,
    End: (_, count) => count - 1,
};

const indexOf = (target: EventTarget | null): number | null => {
    const row = target instanceof Element ? target.closest<HTMLElement>("[data-index]") : null;
    return row ? Number(row.dataset.index) : null;
};

function controlAt(list: HTMLElement | null, index: number): HTMLElement | null {
    return list?.querySelector<HTMLElement>(`:scope > li[data-index="${index}"] > *`) ?? null;
}

/**
 * Where each key is in a list, the first row with it winning, worked out once
 * per list: a document that moves the selection hands the lists over as they
 * were, and finding rows by key is then no walk of thousands of rows.
 */
const placesOf = new WeakMap<readonly unknown[], { keyOf: (item: never) => string; places: Map<string, number> }>();

function places<T>(items: T[], keyOf: (item: T) => string): Map<string, number> {
    const known = placesOf.get(items);
    if (known && known.keyOf === keyOf) return known.places;
    const found = new Map<string, number>();
    items.forEach((item, index) => {
        const key = keyOf(item);
        if (!found.has(key)) found.set(key, index);
    });
    placesOf.set(items, { keyOf, places: found });
    return found;
}

export function VirtualRows<T>(props: {
    items: T[];
    keyOf: (item: T) => string;
    /** Draws one row: the focusable control that goes inside the list item, with optionAttributes(place). */
    row: (item: T, place: RowPlace) => ComponentChild;
    /** Brought into view whenever it changes to the key of a row: the selection. */
    reveal?: string | null;
    label: string;
    /**
     * "select": a row the keys reach is also pressed, so the selection follows
     * focus. "focus": the keys only move focus, for rows whose press does more
     * than select.
     */
    keys: "select" | "focus";
}) {
    const { items, keyOf } = props;
    const list = useRef<HTMLUListElement>(null);
    const [pitch, setPitch] = useState(pitchGuess);
    const [range, setRange] = useState(() => initialRange(pitch));
    // The row that holds focus, and the row the arrow keys reached before it
    // was drawn, by key: a document can move rows between two drawings.
    const [focused, setFocused] = useState<string | null>(null);
    const [pending, setPending] = useState<string | null>(null);
    // The row focused last, which keeps the Tab stop once focus has left
    // when no row of the list is selected.
    const [lastFocused, setLastFocused] = useState<string | null>(null);
    const find = (key: string | null | undefined) => (key == null ? -1 : (places(items, keyOf).get(key) ?? -1));

    /** The distance between rows as drawn, once a row is there to measure. */
    const measuredPitch = (element: HTMLElement): number => {
        const control = element.querySelector<HTMLElement>(":scope > li > *");
        const height = control ? control.getBoundingClientRect().height : 0;
        if (height <= 0 || Math.abs(height + GAP - pitch) <= 0.5) return pitch;
        pitchGuess = height + GAP;
        setPitch(pitchGuess);
        return pitchGuess;
    };

    const measure = () => {
        const element = list.current;
        const scroller = element?.closest<HTMLElement>(".scroll");
        if (!element || !scroller) return;
        const visible = visibleRange(element, scroller, measuredPitch(element));
        setRange((drawn) => nextRange(drawn, visible));
    };
    const latest = useRef(measure);
    latest.current = measure;

    // Scrolling, resizing and a late font change what is visible or how tall
    // a row is; each is read once layout is done.
    useEffect(() => {
        const scroller = list.current?.closest<HTMLElement>(".scroll");
        if (!scroller) {
            // Outside a scrolling pane nothing tells which rows are visible: draw them all.
            setRange({ first: 0, last: Number.POSITIVE_INFINITY });
            return;
        }
        const onChange = () => latest.current();
        scroller.addEventListener("scroll", onChange, { passive: true });
        document.fonts.addEventListener("loadingdone", onChange);
        const observer = new ResizeObserver(onChange);
        observer.observe(scroller);
        return () => {
            scroller.removeEventListener("scroll", onChange);
            document.fonts.removeEventListener("loadingdone", onChange);
            observer.disconnect();
        };
    }, []);

    // What lies above the list can grow or shrink with a document, which moves
    // the list in its pane; looking again after every drawing catches that.
    // Effects run after the frame is painted, when reading layout costs nothing.
    useEffect(() => latest.current());

    // Only a new row to reveal scrolls: a document with the same selection
    // leaves the pane where the user put it. Like the measuring, this waits for
    // the frame to be painted; reading layout any earlier would lay the page
    // out twice.
    const revealIndex = find(props.reveal);
    useEffect(() => {
        const element = list.current;
        const scroller = element?.closest<HTMLElement>(".scroll");
        if (revealIndex < 0 || !element || !scroller) return;
        const rowPitch = measuredPitch(element);
        const top = listOffset(element, scroller) + revealIndex * rowPitch;
        const bottom = top + rowPitch - GAP;
        if (top < 0) scroller.scrollTop += top;
        else if (bottom > scroller.clientHeight) scroller.scrollTop += Math.min(top, bottom - scroller.clientHeight);
        else return;
        const visible = visibleRange(element, scroller, rowPitch);
        setRange((drawn) => nextRange(drawn, visible));
    }, [props.reveal, revealIndex >= 0]);

    // A row the arrow keys reached before it was drawn gets focus once it is.
    const pendingIndex = find(pending);
    useLayoutEffect(() => {
        if (pending === null) return;
        setPending(null);
        const control = controlAt(list.current, pendingIndex);
        control?.focus();
        if (props.keys === "select") control?.click();
    }, [pending]);

    /** The rows a page key moves by: those the pane shows at once, less one kept in view. */
    const pageRows = (): number => {
        const scroller = list.current?.closest<HTMLElement>(".scroll");
        return scroller ? Math.max(1, Math.floor(scroller.clientHeight / pitch) - 1) : 1;
    };

    const onKeyDown = (event: KeyboardEvent) => {
        const move = KEY_MOVES[event.key];
        const from = indexOf(event.target);
        if (!move || from === null || event.altKey || event.ctrlKey || event.metaKey) return;
        event.preventDefault();
        const to = Math.min(items.length - 1, Math.max(0, move(from, items.length, pageRows())));
        if (to === from) return;
        const control = controlAt(list.current, to);
        if (!control) {
            setPending(keyOf(items[to]!));
            return;
        }
        control.focus();
        if (props.keys === "select") control.click();
    };

    // The visible rows, and the focused and reached rows wherever they are, in
    // list order: rows then only come and go at the ends as the list scrolls,
    // and a focused row is never moved, which would take its focus away.
    const first = Math.min(range.first, items.length);
    const last = Math.min(range.last, items.length);
    const tabStop = [find(focused), revealIndex, find(lastFocused), items.length > 0 ? 0 : -1].find(
        (index) => index >= 0,
    )!;
    const shown: number[] = [];
    const extras = [...new Set([find(focused), pendingIndex, tabStop])]
        .filter((index) => index >= 0 && (index < first || index >= last))
        .sort((a, b) => a - b);
    for (const index of extras) if (index < first) shown.push(index);
    for (let index = first; index < last; index++) shown.push(index);
    for (const index of extras) if (index >= last) shown.push(index);

    return (
        <ul
            ref={list}
            class="rows rows-virtual"
            role="listbox"
            aria-label={props.label}
            style={{ height: `${Math.max(0, items.length * pitch - GAP)}px` }}
            onKeyDown={onKeyDown}
            onFocusIn={(event) => {
                const index = indexOf(event.target);
                const key = index === null ? null : keyOf(items[index]!);
                setFocused(key);
                setLastFocused(key);
            }}
            onFocusOut={(event) => {
                if (event.relatedTarget instanceof Node && list.current?.contains(event.relatedTarget)) return;
                // A window that loses focus keeps its focused element: that row
                // stays the list's focused one, and stays drawn.
                window.setTimeout(() => {
                    if (!list.current?.contains(document.activeElement)) setFocused(null);
                }, 0);
            }}
        >
            {shown.map((index) => {
                const item = items[index]!;
                return (
                    <li key={keyOf(item)} role="none" data-index={index} style={{ top: `${index * pitch}px` }}>
                        {props.row(item, { index, size: items.length, tabStop: index === tabStop })}
                    </li>
                );
            })}
        </ul>
    );
}
