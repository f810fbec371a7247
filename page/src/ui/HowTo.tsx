// How to: the engine's notes and first-run guidance, the agent engines it
// drives, and the free-form values it sends for the page.

import { post } from "../channel";
import { intent } from "../intents/build";
import { validWebAddress } from "../intents/rules";
import type { DesktopSnapshot, JSONValue } from "../state/document";
import { relativeTime } from "../state/time";
import type { Availability } from "./Actions";
import { ActionButtons } from "./Actions";
import { clip, LongText, TEXT_LIMIT } from "./LongText";
import { Block, Dot, Empty, Pill, toneOf } from "./parts";

const EXTRAS: [keyof DesktopSnapshot, string][] = [
    ["firstRun", "Getting started"],
    ["account", "Account"],
    ["tools", "Tools"],
    ["reach", "Reach"],
    ["board", "Board"],
];

export function HowToSection(props: { snapshot: DesktopSnapshot; availability: Availability }) {
    const snapshot = props.snapshot;
    const engines = snapshot.engines ?? [];
    const extras = EXTRAS.filter(([key]) => snapshot[key] !== undefined && snapshot[key] !== null);
    return (
        <div class="howto">
            <Block title="Notes" level={2}>
                {snapshot.notes.length === 0 ? (
                    <p class="quiet">The engine has no notes for this folder.</p>
                ) : (
                    <ul class="notes">
                        {snapshot.notes.map((note, index) => (
                            <li key={index}>
                                <LongText as="div" text={note} limit={TEXT_LIMIT} name="note" testid={`note:${index}`} />
                            </li>
                        ))}
                    </ul>
                )}
            </Block>
            {snapshot.actions.length > 0 ? (
                <Block title="Things to do here" level={2}>
                    <ul class="action-list">
                        {snapshot.actions.map((action) => (
                            <li key={action.id}>
                                <ActionButtons actions={[action]} availability={props.availability} />
                                <span class="quiet">
                                    {clip(action.kind)}
                                    {action.cadence ? ` · every ${clip(action.cadence)}` : ""}
                                </span>
                            </li>
                        ))}
                    </ul>
                </Block>
            ) : null}
            <Block title="Agent engines" level={2}>
                {engines.length === 0 ? (
                    <p class="quiet">The engine reported no agent engines.</p>
                ) : (
                    <ul class="engines">
                        {engines.map((engine) => (
                            <li key={engine.id} class="engine">
                                <Dot tone={engine.configured ? toneOf(engine.state) : "neutral"} />
                                <span class="engine-name">{clip(engine.name)}</span>
                                <Pill text={engine.state} />
                                {engine.configured ? null : <Pill text="Not set up" tone="warn" />}
                                <span class="engine-detail">{clip(engine.detail, TEXT_LIMIT)}</span>
                                <span class="quiet">checked {relativeTime(engine.checkedAt)}</span>
                            </li>
                        ))}
                    </ul>
                )}
            </Block>
            {extras.map(([key, title]) => (
                <Block title={title} key={key} level={2}>
                    <ValueView value={snapshot[key] as JSONValue} depth={0} />
                </Block>
            ))}
            {extras.length === 0 && snapshot.notes.length === 0 && engines.length === 0 ? (
                <Empty title="Nothing more to show." />
            ) : null}
        </div>
    );
}

// Free-form values are shown as they come: objects as labelled rows, lists as
// lists, web addresses as links. Deep trees are cut off rather than flooding
// the view.
const MAX_DEPTH = 4;

function label(key: string): string {
    const spaced = clip(key).replace(/([a-z])([A-Z])/g, "$1 $2").replace(/[_-]+/g, " ");
    return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

export function ValueView(props: { value: JSONValue; depth: number }) {
    const value = props.value;
    if (value === null) return <span class="quiet">—</span>;
    if (typeof value === "boolean") return <span>{value ? "Yes" : "No"}</span>;
    if (typeof value === "number") return <span class="mono">{value}</span>;
    if (typeof value === "string") {
        return validWebAddress(value) ? (
            <button type="button" class="link-button" onClick={() => post(intent.openURL(value))}>
                {clip(value)}
            </button>
        ) : (
            <span class="value-text">{clip(value, TEXT_LIMIT)}</span>
        );
    }
    if (props.depth >= MAX_DEPTH) return <span class="quiet">…</span>;
    if (Array.isArray(value)) {
        if (value.length === 0) return <span class="quiet">None</span>;
        return (
            <ol class="value-list">
                {value.map((element, index) => (
                    <li key={index}>
                        <ValueView value={element} depth={props.depth + 1} />
                    </li>
                ))}
            </ol>
        );
    }
    const entries = Object.entries(value);
    if (entries.length === 0) return <span class="quiet">None</span>;
    return (
        <dl class="fields">
            {entries.map(([key, element]) => (
                <div class="field" key={key}>
                    <dt>{label(key)}</dt>
                    <dd>
                        <ValueView value={element} depth={props.depth + 1} />
                    </dd>
                </div>
            ))}
        </dl>
    );
}
