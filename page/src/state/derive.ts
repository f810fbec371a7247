// Small readings of the document that several views share. Each follows the
// same rule the app applies, so that what the page offers is what the app will
// accept.

import type { DesktopAction, DesktopItem, DesktopSnapshot, JSONValue, WaitingItem } from "./document";
import { validActionText, validName } from "../intents/rules";

/** Counts shown to the user stop at "99+". */
export function countLabel(count: number): string {
    return count > 99 ? "99+" : String(count);
}

/** The snapshot's `waiting` list when present (even empty), else the humans that are not notes. */
export function waitingOnYou(snapshot: DesktopSnapshot | null): WaitingItem[] {
    if (!snapshot) return [];
    if (Array.isArray(snapshot.waiting)) return snapshot.waiting;
    return snapshot.humans
        .filter((item) => item.status !== "Note")
        .map((item) => ({
            id: item.id,
            title: item.title,
            projectRoot: snapshot.repo.root,
            projectName: snapshot.repo.name,
        }));
}

export function isGeneral(item: DesktopItem): boolean {
    return item.kind === "general" && item.id.startsWith("general:");
}

export function generals(snapshot: DesktopSnapshot | null): DesktopItem[] {
    return snapshot ? snapshot.agents.filter(isGeneral) : [];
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
    const lists: DesktopAction[][] = [
        snapshot.actions,
        ...snapshot.humans.map((item) => item.actions),
        ...snapshot.agents.map((item) => item.actions),
        ...snapshot.patterns.map((pattern) => pattern.actions),
        ...snapshot.connectors.map((connector) => connector.actions),
    ];
    for (const list of lists) {
        const found = list.find((action) => action.id === id);
        if (found) return found;
    }
    return null;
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
    return snapshot.humans.find((item) => item.id === id) ?? snapshot.agents.find((item) => item.id === id) ?? null;
}

export function detail(item: DesktopItem, label: string): string | null {
    return item.details.find((entry) => entry.label === label)?.value ?? null;
}
