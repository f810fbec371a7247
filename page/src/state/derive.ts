// Small readings of the document that several views share. Each follows the
// same rule the app applies, so that what the page offers is what the app will
// accept.

import type { DesktopAction, DesktopItem, DesktopSnapshot, JSONValue, WaitingItem } from "./document";
import { validActionText, validName } from "../intents/rules";

/** Counts shown to the user stop at "99+". */
export function countLabel(count: number): string {
    return count > 99 ? "99+" : String(count);
}

/**
 * The readings below that walk a snapshot's item lists are worked out once
 * per snapshot object. The page never changes a snapshot it holds, and a
 * document with a different snapshot brings a different object (see
 * share.ts), so a document that only moves the selection or opens a prompt
 * reads them back without walking thousands of items again.
 */
interface Readings {
    waiting?: WaitingItem[];
    generals?: DesktopItem[];
    items?: Map<string, DesktopItem>;
    actions?: Map<string, DesktopAction>;
    work?: WorkLists;
}

const readings = new WeakMap<DesktopSnapshot, Readings>();

function reading<K extends keyof Readings>(snapshot: DesktopSnapshot, key: K, make: () => NonNullable<Readings[K]>): NonNullable<Readings[K]> {
    let known = readings.get(snapshot);
    if (!known) {
        known = {};
        readings.set(snapshot, known);
    }
    return (known[key] ??= make()) as NonNullable<Readings[K]>;
}

/** A map of `entries` by key in which the first entry with a key wins, as a search from the front finds it. */
function firstByKey<T>(entries: Iterable<[string, T]>): Map<string, T> {
    const map = new Map<string, T>();
    for (const [key, value] of entries) if (!map.has(key)) map.set(key, value);
    return map;
}

/** The snapshot's `waiting` list when present (even empty), else the humans that are not notes. */
export function waitingOnYou(snapshot: DesktopSnapshot | null): WaitingItem[] {
    if (!snapshot) return [];
    if (Array.isArray(snapshot.waiting)) return snapshot.waiting;
    return reading(snapshot, "waiting", () =>
        snapshot.humans
            .filter((item) => item.status !== "Note")
            .map((item) => ({
                id: item.id,
                title: item.title,
                projectRoot: snapshot.repo.root,
                projectName: snapshot.repo.name,
            })),
    );
}

/** The lists Work shows: the user's items that wait and the notes, and what waits in other projects. */
export interface WorkLists {
    waiting: DesktopItem[];
    notes: DesktopItem[];
    elsewhere: WaitingItem[];
    /** The roots of the projects the app can open. */
    openable: Set<string>;
}

export function workLists(snapshot: DesktopSnapshot): WorkLists {
    return reading(snapshot, "work", () => {
        const here = new Set(snapshot.humans.map((item) => item.id));
        return {
            waiting: snapshot.humans.filter((item) => item.status !== "Note"),
            notes: snapshot.humans.filter((item) => item.status === "Note"),
            elsewhere: waitingOnYou(snapshot).filter((item) => !here.has(item.id)),
            openable: new Set((snapshot.projects ?? []).map((project) => project.root)),
        };
    });
}

export function isGeneral(item: DesktopItem): boolean {
    return item.kind === "general" && item.id.startsWith("general:");
}

export function generals(snapshot: DesktopSnapshot | null): DesktopItem[] {
    return snapshot ? reading(snapshot, "generals", () => snapshot.agents.filter(isGeneral)) : [];
}

/** The name a general answers to: its id after "general:", up to an "@". Null when not a usable name. */
export function generalName(item: DesktopItem): string | null {
    if (!isGeneral(item)) return null;
    const rest = item.id.slice("general:".length);
    const at = rest.indexOf("@");
    const name = at === -1 ? rest : rest.slice(0, at);
    return validName(name) ? name : null;
}

/** The app opens a general's page only once it has been written, as an absolute page.html. */
export function hasPage(item: DesktopItem): boolean {
    const page = item.page;
    return !!page && !!page.updatedAt && page.path.startsWith("/") && page.path.endsWith("/page.html");
}

function member(value: JSONValue | undefined, key: string): JSONValue | undefined {
    if (typeof value !== "object" || value === null || Array.isArray(value)) return undefined;
    return Object.hasOwn(value, key) ? value[key] : undefined;
}

/** The path of a general's agent.md, read the way the app reads it. */
export function doctrinePath(item: DesktopItem): string | null {
    const path = member(member(item.record, "doctrine"), "path");
    return typeof path === "string" && path.startsWith("/") && path.endsWith("/agent.md") ? path : null;
}

/** Every action the app can run by id, in the app's lookup order. */
export function lookupAction(snapshot: DesktopSnapshot | null, id: string): DesktopAction | null {
    if (!snapshot) return null;
    const actions = reading(snapshot, "actions", () => {
        const lists: DesktopAction[][] = [
            snapshot.actions,
            ...snapshot.humans.map((item) => item.actions),
            ...snapshot.agents.map((item) => item.actions),
            ...snapshot.patterns.map((pattern) => pattern.actions),
            ...snapshot.connectors.map((connector) => connector.actions),
        ];
        return firstByKey(lists.flatMap((list) => list.map((action): [string, DesktopAction] => [action.id, action])));
    });
    return actions.get(id) ?? null;
}

export const takesText = (action: DesktopAction): boolean => action.requiresText === true || action.acceptsText === true;

/**
 * The action that answers an item's question: the first of its actions that takes
 * text, and only when the app resolves that id to this very action (an earlier
 * list could hold another action with the same id).
 */
export function answerAction(snapshot: DesktopSnapshot | null, item: DesktopItem): DesktopAction | null {
    const action = item.actions.find((candidate) => takesText(candidate));
    if (!action) return null;
    const resolved = lookupAction(snapshot, action.id);
    return resolved && takesText(resolved) ? resolved : null;
}

/** The text an option sends: its argument, or its label when it has none. */
export function optionText(option: { label: string; argument?: string | null }): string {
    return option.argument ?? option.label;
}

export const canAnswerWith = (text: string): boolean => validActionText(text);

/** Items in both lists, humans first. */
export function allItems(snapshot: DesktopSnapshot | null): DesktopItem[] {
    return snapshot ? [...snapshot.humans, ...snapshot.agents] : [];
}

export function findItem(snapshot: DesktopSnapshot | null, id: string | null): DesktopItem | null {
    if (!snapshot || id === null) return null;
    const items = reading(snapshot, "items", () =>
        firstByKey([...snapshot.humans, ...snapshot.agents].map((item): [string, DesktopItem] => [item.id, item])),
    );
    return items.get(id) ?? null;
}

export function detail(item: DesktopItem, label: string): string | null {
    return item.details.find((entry) => entry.label === label)?.value ?? null;
}
