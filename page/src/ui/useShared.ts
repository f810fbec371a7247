// Keeps one value stable across documents: the previous object comes back while
// the content is equal, so memoized views below it skip their work. It is meant
// for the few values a view shows in full (the selected item, its answer
// action); comparing costs a walk of the value, so it is no use for long lists.

import { useRef } from "preact/hooks";
import { shareEqual } from "../state/share";

export function useShared<T>(value: T): T {
    const last = useRef(value);
    const shared = shareEqual(last.current, value);
    last.current = shared;
    return shared;
}
