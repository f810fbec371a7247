// Where focus goes when the control that holds it leaves the page. Many
// controls go away as a result of being used: a banner's Dismiss, the setup
// panel's Hide, the token field's Save and Cancel, the action prompt when it
// is sent or cancelled, everything of a section when another one is chosen by
// its shortcut. The browser then drops focus to the body, and someone on the
// keyboard or with a screen reader has to find their way back from the top.
//
// The page remembers the control that last took focus. When it disappears
// while nothing else holds focus, focus moves to the first place it names:
// a function registered for it here, then the keys of its data-focus-after
// attribute (matched against data-focus-key attributes), and failing those
// the title of the section shown.
//
// A button that is disabled while it holds focus (every action button while
// an action runs) loses focus in some browsers; it gets it back when it is
// enabled again, unless the user has moved on meanwhile.

/** The element that took focus last inside the page's root. */
let last: HTMLElement | null = null;
/** Whether `last` lost focus by being disabled. */
let lostToDisabling = false;
const returns = new WeakMap<HTMLElement, () => HTMLElement | null>();

/** Names where focus goes when `element` leaves the page while it holds focus. */
export function setFocusReturn(element: HTMLElement, target: () => HTMLElement | null): void {
    returns.set(element, target);
}

const FALLBACK_KEY = "section-title";

function byKey(key: string): HTMLElement | null {
    const found = document.querySelector<HTMLElement>(`[data-focus-key="${CSS.escape(key)}"]`);
    return found && usable(found) ? found : null;
}

const disabled = (element: HTMLElement): boolean => (element as HTMLButtonElement).disabled === true;

function usable(element: HTMLElement): boolean {
    return element.isConnected && !disabled(element);
}

function destination(lost: HTMLElement): HTMLElement | null {
    const registered = returns.get(lost)?.();
    if (registered && usable(registered)) return registered;
    for (const key of (lost.dataset.focusAfter ?? "").split(/\s+/).filter(Boolean)) {
        const found = byKey(key);
        if (found) return found;
    }
    return byKey(FALLBACK_KEY);
}

function nothingFocused(): boolean {
    const active = document.activeElement;
    return active === null || active === document.body || active === document.documentElement;
}

function restore(): void {
    if (!last) return;
    if (last.isConnected && disabled(last)) {
        // The browser takes focus from a disabled control in its own time,
        // which may come after this look; it is noted while the control
        // still holds focus too, or it would stay on the body once enabled.
        if (nothingFocused() || document.activeElement === last) lostToDisabling = true;
        return;
    }
    if (!nothingFocused()) return;
    if (last.isConnected) {
        if (lostToDisabling) last.focus();
        return;
    }
    const lost = last;
    last = null;
    destination(lost)?.focus();
}

/** Starts watching the page under `root`; called once. */
export function keepFocus(root: HTMLElement): void {
    root.addEventListener("focusin", (event) => {
        if (event.target instanceof HTMLElement) last = event.target;
        lostToDisabling = false;
    });
    // Focus the user moved away on purpose (a click on an empty part of the
    // page) leaves the control in place; it must not be pulled back later.
    root.addEventListener("focusout", (event) => {
        const left = event.target;
        window.setTimeout(() => {
            if (left !== last || !(left instanceof HTMLElement)) return;
            if (left.isConnected && !disabled(left) && nothingFocused()) last = null;
        }, 0);
    });
    // Drawing removes and disables controls; look once it has changed the page.
    new MutationObserver(restore).observe(root, { childList: true, subtree: true, attributeFilter: ["disabled"] });
}

export const SECTION_TITLE_KEY = FALLBACK_KEY;
