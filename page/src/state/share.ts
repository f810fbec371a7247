// Every document arrives complete and freshly parsed, so nothing in it is the
// same object as before even when nothing changed. Reusing the previous
// document's objects wherever the content is equal lets the views skip every
// subtree whose data did not change, which keeps a one-field update cheap.

type Tree = unknown;

function isPlainObject(value: Tree): value is Record<string, Tree> {
    return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Returns `next` with every subtree that equals the one in `previous` replaced by the old object. */
export function shareEqual<T>(previous: Tree, next: T): T {
    if (Object.is(previous, next)) return previous as T;
    if (Array.isArray(previous) && Array.isArray(next)) {
        let same = previous.length === next.length;
        const merged = next.map((element, index) => {
            const shared = index < previous.length ? shareEqual(previous[index], element) : element;
            if (shared !== previous[index]) same = false;
            return shared;
        });
        return (same ? previous : merged) as T;
    }
    if (isPlainObject(previous) && isPlainObject(next)) {
        const nextKeys = Object.keys(next);
        let same = nextKeys.length === Object.keys(previous).length;
        const merged: Record<string, Tree> = {};
        for (const key of nextKeys) {
            const shared = Object.hasOwn(previous, key) ? shareEqual(previous[key], next[key]) : next[key];
            if (shared !== previous[key] || !Object.hasOwn(previous, key)) same = false;
            merged[key] = shared;
        }
        return (same ? previous : merged) as T;
    }
    return next;
}
