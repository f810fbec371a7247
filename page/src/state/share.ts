// Every document arrives complete and freshly parsed, so nothing in it is the
// same object as before even when nothing changed. Reusing the previous
// document's objects wherever the content is equal lets the views skip every
// subtree whose data did not change, which keeps a one-field update cheap.
//
// The item lists are the exception. They are nearly the whole document, and
// proving a few hundred items equal means reading every event of every item,
// which costs more than drawing what changed. The views that show items
// compare what they show instead: a row its few visible fields, the detail
// pane the one selected item (see useShared).

type Tree = unknown;

function isPlainObject(value: Tree): value is Record<string, Tree> {
    return typeof value === "object" && value !== null && !Array.isArray(value);
}

function shareArray(previous: Tree[], next: Tree[]): Tree[] {
    // Nothing is copied until the first difference is found, so an unchanged
    // subtree costs a walk and no allocation.
    let merged: Tree[] | null = previous.length === next.length ? null : next.slice();
    for (let index = 0; index < next.length; index++) {
        const shared = index < previous.length ? shareEqual(previous[index], next[index]) : next[index];
        if (merged === null && shared !== previous[index]) merged = next.slice(0, index);
        if (merged !== null) merged[index] = shared;
    }
    return merged ?? previous;
}

// JSON.parse makes "__proto__" an ordinary member; plain assignment would
// change the copy's prototype instead of adding the member.
function put(target: Record<string, Tree>, key: string, value: Tree): void {
    if (key === "__proto__") Object.defineProperty(target, key, { value, enumerable: true, writable: true, configurable: true });
    else target[key] = value;
}

function shareObject(previous: Record<string, Tree>, next: Record<string, Tree>): Record<string, Tree> {
    // Parsed JSON objects have only their own plain members, so for-in walks
    // exactly those, and a missing member reads as undefined, which JSON never holds.
    let merged: Record<string, Tree> | null = null;
    let count = 0;
    for (const key in next) {
        count += 1;
        const before = Object.hasOwn(previous, key) ? previous[key] : undefined;
        const shared = before === undefined ? next[key] : shareEqual(before, next[key]);
        if (merged === null) {
            if (shared === before) continue;
            merged = {};
            for (const earlier in next) {
                if (earlier === key) break;
                put(merged, earlier, previous[earlier]);
            }
        }
        put(merged, key, shared);
    }
    if (merged !== null) return merged;
    let previousCount = 0;
    for (const key in previous) if (Object.hasOwn(previous, key)) previousCount += 1;
    if (previousCount === count) return previous;
    // Same members with equal values, but the previous object had more.
    const copy: Record<string, Tree> = {};
    for (const key in next) put(copy, key, previous[key]);
    return copy;
}

/** Returns `next` with every subtree that equals the one in `previous` replaced by the old object. */
export function shareEqual<T>(previous: Tree, next: T): T {
    if (Object.is(previous, next)) return previous as T;
    if (Array.isArray(previous) && Array.isArray(next)) return shareArray(previous, next) as T;
    if (isPlainObject(previous) && isPlainObject(next)) return shareObject(previous, next) as T;
    return next;
}

/** Members of the snapshot that are left as they arrive; see the note at the top. */
const ITEM_LISTS = new Set(["humans", "agents"]);

/**
 * The snapshot the page made of each snapshot object it was handed. The app
 * hands back the very object it sent before when the snapshot did not change
 * (a click that moves the selection), and neither object is ever changed, so
 * the one made from it last time is the answer without a walk.
 */
const madeFrom = new WeakMap<object, Record<string, Tree>>();

function shareSnapshot(previous: Record<string, Tree>, next: Record<string, Tree>): Record<string, Tree> {
    if (madeFrom.get(next) === previous) return previous;
    const shared = compareSnapshot(previous, next);
    madeFrom.set(next, shared);
    return shared;
}

function compareSnapshot(previous: Record<string, Tree>, next: Record<string, Tree>): Record<string, Tree> {
    const merged: Record<string, Tree> = {};
    // The app leaves out a snapshot the page already holds and hands back the
    // one it first sent, whose item lists are then the very same arrays; the
    // previous snapshot object is kept when every member is the previous one.
    let same = true;
    let count = 0;
    for (const key in next) {
        count += 1;
        const before = Object.hasOwn(previous, key) ? previous[key] : undefined;
        const shared = ITEM_LISTS.has(key) || before === undefined ? next[key] : shareEqual(before, next[key]);
        if (shared !== before) same = false;
        put(merged, key, shared);
    }
    if (same && count === Object.keys(previous).length) return previous;
    return merged;
}

/**
 * Returns a copy of `next` whose members are the previous document's objects
 * wherever they are equal, down to any depth, except the snapshot's item
 * lists, which are taken as they arrive.
 */
export function shareDocument<T extends object>(previous: T | null, next: T): T {
    if (previous === null) return next;
    const before = previous as Record<string, Tree>;
    const after = next as Record<string, Tree>;
    const merged: Record<string, Tree> = {};
    for (const key in after) {
        const old = Object.hasOwn(before, key) ? before[key] : undefined;
        const value = after[key];
        if (key === "snapshot" && isPlainObject(old) && isPlainObject(value)) put(merged, key, shareSnapshot(old, value));
        else put(merged, key, old === undefined ? value : shareEqual(old, value));
    }
    return merged as T;
}
