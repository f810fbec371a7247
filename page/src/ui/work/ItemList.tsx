// The lists of items in Work. Only the rows near the visible part of a list
// are drawn (see VirtualRows), and each row is drawn from the few fields it
// shows: a new document redraws a row only when one of those changed, without
// comparing the rest of the item, which is most of the document.

import { memo } from "preact/compat";
import { post } from "../../channel";
import { intent } from "../../intents/build";
import type { DesktopItem, WaitingItem } from "../../state/document";
import { selectAhead } from "../../state/selectAhead";
import { isGeneral } from "../../state/derive";
import { relativeTime } from "../../state/time";
import { Count, counted, Dot, DrawnCount, toneOf } from "../parts";
import { clip, hint, ROW_LIMIT } from "../LongText";
import { sameFields } from "../sameFields";
import { optionAttributes, type RowPlace, samePlace, spokenRow, VirtualRows } from "../VirtualRows";

const SOLDIERS = counted("soldier", "soldiers");

/** Everything a row shows of its item. Rows with equal views look the same. */
export interface RowView {
    id: string;
    title: string;
    status: string;
    state: string | null;
    activity: string;
    soldiers: number;
    asks: boolean;
    updatedAt: string | null;
    selected: boolean;
}

export function rowView(item: DesktopItem, selectedID: string | null): RowView {
    return {
        id: item.id,
        // A row shows one line of each; the rest would only cost layout.
        title: clip(item.title, ROW_LIMIT),
        status: clip(item.status),
        state: item.state ? clip(item.state) : null,
        activity: clip(item.insight.activity, ROW_LIMIT),
        // Only a general's soldiers are counted in its row.
        soldiers: isGeneral(item) ? (item.soldiers?.length ?? 0) : 0,
        asks: !!item.ask,
        updatedAt: item.insight.updatedAt ?? null,
        selected: item.id === selectedID,
    };
}

const ItemRow = memo(
    function ItemRow(props: { view: RowView; place: RowPlace }) {
        const view = props.view;
        const time = relativeTime(view.updatedAt);
        return (
            <button
                type="button"
                class="row"
                data-row
                {...optionAttributes(props.place, view.selected)}
                aria-label={spokenRow(
                    [view.title, view.status, view.state && `· ${view.state}`, view.activity && `· ${view.activity}`, time],
                    [view.soldiers > 0 && `${view.soldiers} ${SOLDIERS(view.soldiers)}`, view.asks && "asks you a question"],
                )}
                data-testid={`item:${view.id}`}
                onClick={() => {
                    if (!view.selected) selectAhead(view.id);
                }}
            >
                <Dot tone={toneOf(view.status)} />
                {/* The spaces between the boxes are not drawn (the boxes are laid
                    out apart) but keep their words apart for whatever reads
                    the row's text. */}
                <span class="row-main">
                    <span class="row-title">{view.title}</span>{" "}
                    <span class="row-meta">
                        <span>{view.status}</span>{" "}
                        {view.state ? <span>· {view.state}</span> : null}{" "}
                        {view.activity ? <span class="row-activity">· {view.activity}</span> : null}
                    </span>
                </span>{" "}
                <span class="row-side">
                    {view.soldiers > 0 ? <DrawnCount value={view.soldiers} /> : null}
                    {view.asks ? (
                        <span class="row-ask" title="Asks you a question" aria-hidden="true">
                            ?
                        </span>
                    ) : null}{" "}
                    <span class="row-time">{time}</span>
                </span>
            </button>
        );
    },
    (before, after) => sameFields(before.view, after.view) && samePlace(before.place, after.place),
);

const itemKey = (item: DesktopItem) => item.id;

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
                <VirtualRows
                    items={props.items}
                    keyOf={itemKey}
                    label={props.title}
                    keys="select"
                    reveal={props.selectedID}
                    row={(item, place) => <ItemRow view={rowView(item, props.selectedID)} place={place} />}
                />
            )}
        </section>
    );
}

// A row that cannot be opened stays focusable (aria-disabled rather than
// disabled), so the arrow keys pass through it and it can hold the list's Tab stop.
const WaitingRow = memo(
    function WaitingRow(props: { item: WaitingItem; openable: boolean; place: RowPlace }) {
        const { item, openable } = props;
        const project = clip(item.projectName);
        return (
            <button
                type="button"
                class="row"
                data-row
                {...optionAttributes(props.place)}
                aria-label={spokenRow([clip(item.title, ROW_LIMIT), project])}
                aria-disabled={openable ? undefined : "true"}
                title={openable ? `Open ${project}` : hint(item.projectRoot)}
                data-testid={`waiting:${item.id}`}
                onClick={() => {
                    if (openable) post(intent.openProject(item.projectRoot));
                }}
            >
                <Dot tone="warn" />
                <span class="row-main">
                    <span class="row-title">{clip(item.title, ROW_LIMIT)}</span>{" "}
                    <span class="row-meta">{project}</span>
                </span>
            </button>
        );
    },
    (before, after) =>
        before.openable === after.openable &&
        samePlace(before.place, after.place) &&
        before.item.id === after.item.id &&
        before.item.title === after.item.title &&
        before.item.projectRoot === after.item.projectRoot &&
        before.item.projectName === after.item.projectName,
);

const waitingKey = (item: WaitingItem) => item.id;

/** Items that wait on the user in other projects; choosing one opens its project. */
export function ElsewhereGroup(props: { items: WaitingItem[]; openable: Set<string> }) {
    if (props.items.length === 0) return null;
    return (
        <section class="group" aria-label="In other projects">
            <header class="group-head">
                <h2>In other projects</h2>
                <Count value={props.items.length} />
            </header>
            <VirtualRows
                items={props.items}
                keyOf={waitingKey}
                label="In other projects"
                keys="focus"
                row={(item, place) => (
                    <WaitingRow item={item} openable={props.openable.has(item.projectRoot)} place={place} />
                )}
            />
        </section>
    );
}
