// The lists of items in Work. Rows are memoized on the item object, which the
// document sharing keeps identical while the item does not change, so a busy
// workspace redraws only the rows that moved.

import { memo } from "preact/compat";
import { post } from "../../channel";
import { intent } from "../../intents/build";
import type { DesktopItem, WaitingItem } from "../../state/document";
import { isGeneral } from "../../state/derive";
import { relativeTime } from "../../state/time";
import { Count, Dot, toneOf } from "../parts";

/** Arrow keys move through the rows of one list and select as they go. */
function moveFocus(event: KeyboardEvent) {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    const rows = Array.from((event.currentTarget as HTMLElement).querySelectorAll<HTMLElement>("[data-row]"));
    const index = rows.indexOf(document.activeElement as HTMLElement);
    if (index === -1) return;
    const next = rows[index + (event.key === "ArrowDown" ? 1 : -1)];
    if (!next) return;
    event.preventDefault();
    next.focus();
    next.click();
}

export const ItemRow = memo(function ItemRow(props: { item: DesktopItem; selected: boolean }) {
    const item = props.item;
    const soldiers = item.soldiers?.length ?? 0;
    return (
        <li>
            <button
                type="button"
                class="row"
                data-row
                aria-selected={props.selected}
                data-testid={`item:${item.id}`}
                onClick={() => {
                    if (!props.selected) post(intent.select(item.id));
                }}
            >
                <Dot tone={toneOf(item.status)} />
                <span class="row-main">
                    <span class="row-title">{item.title}</span>
                    <span class="row-meta">
                        <span>{item.status}</span>
                        {item.state ? <span>· {item.state}</span> : null}
                        {item.insight.activity ? <span class="row-activity">· {item.insight.activity}</span> : null}
                    </span>
                </span>
                <span class="row-side">
                    {isGeneral(item) && soldiers > 0 ? <Count value={soldiers} /> : null}
                    {item.ask ? <span class="row-ask" title="Asks you a question">?</span> : null}
                    <span class="row-time">{relativeTime(item.insight.updatedAt)}</span>
                </span>
            </button>
        </li>
    );
});

export function ItemGroup(props: {
    title: string;
    items: DesktopItem[];
    selectedID: string | null;
    empty: string;
    testid: string;
}) {
    return (
        <section class="group" aria-label={props.title} data-testid={props.testid}>
            <header class="group-head">
                <h2>{props.title}</h2>
                <Count value={props.items.length} />
            </header>
            {props.items.length === 0 ? (
                <p class="group-empty">{props.empty}</p>
            ) : (
                <ul class="rows" onKeyDown={moveFocus}>
                    {props.items.map((item) => (
                        <ItemRow key={item.id} item={item} selected={item.id === props.selectedID} />
                    ))}
                </ul>
            )}
        </section>
    );
}

/** Items that wait on the user in other projects; choosing one opens its project. */
export function ElsewhereGroup(props: { items: WaitingItem[]; openable: Set<string> }) {
    if (props.items.length === 0) return null;
    return (
        <section class="group" aria-label="In other projects">
            <header class="group-head">
                <h2>In other projects</h2>
                <Count value={props.items.length} />
            </header>
            <ul class="rows" onKeyDown={moveFocus}>
                {props.items.map((item) => {
                    const openable = props.openable.has(item.projectRoot);
                    return (
                        <li key={item.id}>
                            <button
                                type="button"
                                class="row"
                                data-row
                                disabled={!openable}
                                title={openable ? `Open ${item.projectName}` : item.projectRoot}
                                data-testid={`waiting:${item.id}`}
                                onClick={() => post(intent.openProject(item.projectRoot))}
                            >
                                <Dot tone="warn" />
                                <span class="row-main">
                                    <span class="row-title">{item.title}</span>
                                    <span class="row-meta">{item.projectName}</span>
                                </span>
                            </button>
                        </li>
                    );
                })}
            </ul>
        </section>
    );
}
