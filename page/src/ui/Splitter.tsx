// A draggable, keyboard-operable divider between two panes. While the user
// drags, the page shows the new size itself; the app hears about it once, when
// the drag ends, and remembers it for the next time.

import { useEffect, useRef, useState } from "preact/hooks";
import { post } from "../channel";
import { intent, type PaneName } from "../intents/build";

export const MIN_FRACTION = 0.2;
export const MAX_FRACTION = 0.8;
const KEY_STEP = 0.02;

export function clampFraction(value: number): number {
    const rounded = Math.round(value * 1000) / 1000;
    return Math.min(MAX_FRACTION, Math.max(MIN_FRACTION, rounded));
}

/** The fraction to draw: the one being dragged, else the app's, else the default. */
export function usePaneFraction(
    name: PaneName,
    stored: number | undefined,
    fallback: number,
): [number, (value: number | null) => void] {
    const [local, setLocal] = useState<number | null>(null);
    const valid = typeof stored === "number" && stored >= MIN_FRACTION && stored <= MAX_FRACTION;
    // Once the app's value catches up with ours, drop ours.
    useEffect(() => {
        if (local !== null && valid && Math.abs(stored - local) < 0.0005) setLocal(null);
    }, [stored, local, valid, name]);
    return [local ?? (valid ? stored : fallback), setLocal];
}

export function Splitter(props: {
    name: PaneName;
    orientation: "vertical" | "horizontal";
    fraction: number;
    label: string;
    onPreview: (value: number | null) => void;
}) {
    const handle = useRef<HTMLDivElement>(null);
    const dragging = useRef(false);
    const keyTimer = useRef<number | null>(null);

    const fractionAt = (event: PointerEvent): number | null => {
        const container = handle.current?.parentElement;
        if (!container) return null;
        const box = container.getBoundingClientRect();
        const value =
            props.orientation === "vertical"
                ? (event.clientX - box.left) / box.width
                : (event.clientY - box.top) / box.height;
        return Number.isFinite(value) ? clampFraction(value) : null;
    };

    const commit = (value: number) => {
        const fraction = clampFraction(value);
        props.onPreview(fraction);
        post(intent.workspaceSize(props.name, fraction));
    };

    return (
        <div
            ref={handle}
            class={`splitter splitter-${props.orientation}`}
            role="separator"
            tabIndex={0}
            aria-orientation={props.orientation}
            aria-label={props.label}
            aria-valuemin={MIN_FRACTION * 100}
            aria-valuemax={MAX_FRACTION * 100}
            aria-valuenow={Math.round(props.fraction * 100)}
            data-testid={`splitter:${props.name}`}
            onPointerDown={(event) => {
                dragging.current = true;
                handle.current?.setPointerCapture(event.pointerId);
                event.preventDefault();
            }}
            onPointerMove={(event) => {
                if (!dragging.current) return;
                const value = fractionAt(event);
                if (value !== null) props.onPreview(value);
            }}
            onPointerUp={(event) => {
                if (!dragging.current) return;
                dragging.current = false;
                const value = fractionAt(event);
                if (value !== null) commit(value);
            }}
            onPointerCancel={() => {
                dragging.current = false;
                props.onPreview(null);
            }}
            onKeyDown={(event) => {
                const back = props.orientation === "vertical" ? "ArrowLeft" : "ArrowUp";
                const forward = props.orientation === "vertical" ? "ArrowRight" : "ArrowDown";
                const step = event.key === back ? -KEY_STEP : event.key === forward ? KEY_STEP : 0;
                if (step === 0) return;
                event.preventDefault();
                const value = clampFraction(props.fraction + step);
                props.onPreview(value);
                // Arrow keys repeat; tell the app once the user lets go.
                if (keyTimer.current !== null) window.clearTimeout(keyTimer.current);
                keyTimer.current = window.setTimeout(() => commit(value), 250);
            }}
        />
    );
}
