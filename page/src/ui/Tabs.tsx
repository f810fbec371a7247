// Tabs as the keyboard expects them: the tab list is one stop of the Tab key,
// the arrow keys (and Home and End) move between the tabs and show each one
// they reach, and the panel below names the tab that shows it.

import type { ComponentChildren, JSX } from "preact";
import { useRef } from "preact/hooks";

export interface TabSpec<T extends string> {
    value: T;
    label: ComponentChildren;
    testid?: string;
}

const MOVES: Record<string, (index: number, count: number) => number> = {
    ArrowRight: (index, count) => (index + 1) % count,
    ArrowLeft: (index, count) => (index - 1 + count) % count,
    Home: () => 0,
    End: (_, count) => count - 1,
};

export const tabID = (prefix: string, value: string) => `${prefix}-tab-${value}`;
export const panelID = (prefix: string) => `${prefix}-panel`;

export function TabList<T extends string>(props: {
    /** Unique on the page; names the tabs' and the panel's ids. */
    prefix: string;
    label: string;
    tabs: TabSpec<T>[];
    current: T;
    onSelect: (value: T) => void;
    class?: string;
}) {
    const list = useRef<HTMLDivElement>(null);
    const onKeyDown = (event: KeyboardEvent) => {
        const move = MOVES[event.key];
        const index = props.tabs.findIndex((tab) => tab.value === props.current);
        if (!move || index < 0) return;
        event.preventDefault();
        const next = props.tabs[move(index, props.tabs.length)]!;
        props.onSelect(next.value);
        list.current?.querySelector<HTMLElement>(`#${CSS.escape(tabID(props.prefix, next.value))}`)?.focus();
    };
    return (
        <div ref={list} class={props.class ?? "tabs"} role="tablist" aria-label={props.label} onKeyDown={onKeyDown}>
            {props.tabs.map((tab) => {
                const selected = tab.value === props.current;
                return (
                    <button
                        type="button"
                        role="tab"
                        key={tab.value}
                        id={tabID(props.prefix, tab.value)}
                        class="tab"
                        aria-selected={selected}
                        aria-controls={panelID(props.prefix)}
                        tabIndex={selected ? 0 : -1}
                        data-testid={tab.testid}
                        onClick={() => props.onSelect(tab.value)}
                    >
                        {tab.label}
                    </button>
                );
            })}
        </div>
    );
}

/** The part a tab list shows; `focusable` for a panel with nothing to focus inside, so the keys can scroll it. */
export function TabPanel(
    props: { prefix: string; current: string; focusable?: boolean; children: ComponentChildren } & Omit<
        JSX.HTMLAttributes<HTMLDivElement>,
        "id" | "role"
    >,
) {
    const { prefix, current, focusable, children, ...rest } = props;
    return (
        <div
            {...rest}
            id={panelID(prefix)}
            role="tabpanel"
            aria-labelledby={tabID(prefix, current)}
            tabIndex={focusable ? 0 : undefined}
        >
            {children}
        </div>
    );
}
