// Keeps one value stable across documents: the previous object comes back while
// the content is equal, so memoized views below it skip their work. It is meant
// for the few values a view shows in full (the selected item, its answer
// action); comparing costs a walk of the value, so it is no use for long lists.
// A value under another `identity` (another item) is taken as it is, without
// the walk: nothing of the previous one would be kept.

import { useRef } from "preact/hooks";
import { shareEqual } from "../state/share";

export function useShared<T>(value: T, identity?: unknown): T {
    const last = useRef({ value, identity });
    const shared = Object.is(last.current.identity, identity) ? shareEqual(last.current.value, value) : value;
    last.current = { value: shared, identity };
    return shared;
}
