// Action buttons for any list of engine actions. An action that needs text is
// still posted without it: the app then asks for the text through its pending
// action prompt. A connector's token action is the exception, since the app
// never runs it without text, so the page asks for the token in place.

import { useEffect, useRef, useState } from "preact/hooks";
import { post } from "../channel";
import { intent } from "../intents/build";
import { utf8Length, validActionText } from "../intents/rules";
import type { DesktopAction } from "../state/document";
import { takesText } from "../state/derive";
import { clip } from "./LongText";
import { Button } from "./parts";

export type Availability = "enabled" | "disabled";

/**
 * The label of a control that asks for more before it acts, ending in one
 * ellipsis: engines write some labels with it already ("New general…"). A
 * label cut for length ends in its ellipsis already.
 */
export function asking(label: string): string {
    const shown = clip(label);
    return /(…|\.\.\.)\s*$/.test(shown) ? shown : `${shown}…`;
}

function describe(action: DesktopAction): string | undefined {
    const parts = [action.kind && clip(action.kind), action.cadence ? `every ${clip(action.cadence)}` : null].filter(Boolean);
    return parts.length ? parts.join(" · ") : undefined;
}

export function ActionButtons(props: {
    actions: DesktopAction[];
    availability: Availability;
    primary?: "first" | "none";
}) {
    const runnable = props.actions.filter((action) => action.connectorAction !== "token" || takesText(action));
    if (runnable.length === 0) return null;
    return (
        <div class="actions">
            {runnable.map((action, index) =>
                action.connectorAction === "token" ? (
                    <TokenPrompt key={action.id} action={action} availability={props.availability} />
                ) : (
                    <Button
                        key={action.id}
                        tone={index === 0 && props.primary === "first" ? "primary" : "plain"}
                        small
                        disabled={props.availability === "disabled"}
                        title={describe(action)}
                        testid={`action:${action.id}`}
                        onClick={() => post(intent.action(action.id))}
                    >
                        {action.requiresText ? asking(action.label) : clip(action.label)}
                    </Button>
                ),
            )}
        </div>
    );
}

/**
 * Asks for a connector token in place. The token stays in this field only: it
 * is never echoed, kept after sending, or put anywhere else on the page.
 */
function TokenPrompt(props: { action: DesktopAction; availability: Availability }) {
    const [open, setOpen] = useState(false);
    const [token, setToken] = useState("");
    const field = useRef<HTMLInputElement>(null);
    // Focus the field once when it opens, never on later renders: a document
    // arriving while the user moves to the buttons must not pull focus back.
    useEffect(() => {
        if (open) field.current?.focus();
    }, [open]);
    const valid = validActionText(token);
    const tooLong = utf8Length(token) > 24000;
    const send = () => {
        if (!valid || props.availability === "disabled") return;
        if (post(intent.action(props.action.id, token))) {
            setToken("");
            setOpen(false);
        }
    };
    // The button and the field replace each other; focus goes along.
    const buttonKey = `token:${props.action.id}`;
    const fieldKey = `token-field:${props.action.id}`;
    if (!open) {
        return (
            <Button
                small
                disabled={props.availability === "disabled"}
                testid={`action:${props.action.id}`}
                focusKey={buttonKey}
                focusAfter={fieldKey}
                onClick={() => setOpen(true)}
            >
                {asking(props.action.label)}
            </Button>
        );
    }
    return (
        <form
            class="token"
            onSubmit={(event) => {
                event.preventDefault();
                send();
            }}
        >
            <label class="token-label" for={`token-${props.action.id}`}>
                {clip(props.action.label)}
            </label>
            <input
                id={`token-${props.action.id}`}
                class="input mono"
                type="password"
                autocomplete="off"
                spellcheck={false}
                placeholder="Paste the token"
                value={token}
                data-testid={`token:${props.action.id}`}
                data-focus-key={fieldKey}
                data-focus-after={buttonKey}
                onInput={(event) => setToken(event.currentTarget.value)}
                ref={field}
            />
            <Button
                small
                tone="primary"
                disabled={!valid || props.availability === "disabled"}
                onClick={send}
                focusAfter={buttonKey}
            >
                Save token
            </Button>
            <Button
                small
                tone="quiet"
                focusAfter={buttonKey}
                onClick={() => {
                    setToken("");
                    setOpen(false);
                }}
            >
                Cancel
            </Button>
            {tooLong ? <span class="hint hint-danger">The token is longer than 24,000 bytes.</span> : null}
        </form>
    );
}
