// The text prompt of the app's pending action. The field is uncontrolled: the
// page writes its value once, when the prompt opens for an action, and from
// then on only the user does. Documents keep arriving while the user types
// (each keystroke comes back as actionText), and some of them are older than
// what is in the field; never writing the field again is what keeps focus,
// caret, selection and input-method composition intact through all of them.
//
// An action that asks for a secret (an API key, a token, a password) gets a
// masked one-line field instead, like the connector token field: the secret
// is not shown, and no draft of it goes to the app; it leaves the page only
// with Send.

import type { Ref } from "preact";
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { post } from "../channel";
import { intent } from "../intents/build";
import { trimmedActionText, utf8Length } from "../intents/rules";
import type { DesktopAction } from "../state/document";
import { setFocusReturn } from "./focusReturn";
import { clip } from "./LongText";
import { Button } from "./parts";

const LIMIT = 24000;
const SEND_DELAY_MS = 150;

// Words that name a credential in an action's label or kind. A bare "key" is
// left out: it names many things that are no secret.
const SECRET =
    /\b(?:api|access|secret|private|ssh|licen[cs]e)[ -]?keys?\b|\b(?:tokens?|passwords?|passphrases?|secrets?|credentials?)\b/i;

/** Whether the text an action asks for is a secret. */
export function asksForSecret(action: DesktopAction): boolean {
    return action.connectorAction === "token" || SECRET.test(action.label) || SECRET.test(action.kind);
}

export function ActionPrompt(props: { action: DesktopAction; initialText: string; busy: boolean }) {
    const secret = asksForSecret(props.action);
    const field = useRef<HTMLTextAreaElement | HTMLInputElement>(null);
    const form = useRef<HTMLFormElement>(null);
    const [draft, setDraft] = useState(props.initialText);
    const composing = useRef(false);
    const timer = useRef<number | null>(null);
    const lastSent = useRef(props.initialText);

    const label = clip(props.action.label);
    const bytes = utf8Length(draft);
    const tooLong = bytes > LIMIT;
    const blank = trimmedActionText(draft).length === 0;

    // Tell the app what has been typed, a little after the user pauses, so the
    // text survives a reload of the page without a message per keystroke.
    const sendDraft = (text: string) => {
        if (timer.current !== null) {
            window.clearTimeout(timer.current);
            timer.current = null;
        }
        if (secret || text === lastSent.current || utf8Length(text) > LIMIT) return;
        lastSent.current = text;
        post(intent.actionText(text));
    };
    const scheduleDraft = (text: string) => {
        if (timer.current !== null) window.clearTimeout(timer.current);
        timer.current = window.setTimeout(() => sendDraft(text), SEND_DELAY_MS);
    };

    // Before the first paint, so the prompt never shows (or is read) empty
    // for a moment before its draft arrives.
    useLayoutEffect(() => {
        // Once the prompt is sent or cancelled it goes away; focus goes back
        // to the control that asked for it, when it is still there.
        const opener = document.activeElement;
        if (opener instanceof HTMLElement && opener !== document.body && !form.current?.contains(opener)) {
            const back = () => (opener.isConnected ? opener : null);
            for (const control of Array.from(form.current?.querySelectorAll<HTMLElement>("textarea, input, button") ?? [])) {
                setFocusReturn(control, back);
            }
        }
        const element = field.current;
        if (element) {
            element.value = props.initialText;
            element.focus();
            element.setSelectionRange(element.value.length, element.value.length);
        }
        return () => {
            if (timer.current !== null) window.clearTimeout(timer.current);
        };
        // Only when the prompt opens: the component is keyed by the action, so
        // a new pending action starts afresh and the same one never rewrites.
    }, []);

    const onInput = () => {
        const text = field.current?.value ?? "";
        setDraft(text);
        if (!composing.current) scheduleDraft(text);
    };

    const submit = () => {
        const text = field.current?.value ?? draft;
        if (props.busy || trimmedActionText(text).length === 0 || utf8Length(text) > LIMIT) return;
        if (timer.current !== null) window.clearTimeout(timer.current);
        lastSent.current = text;
        post(intent.submitAction(text));
    };

    const cancel = () => {
        sendDraft(field.current?.value ?? draft);
        post(intent.cancelAction());
    };

    const fieldProps = {
        class: "prompt-field",
        "aria-label": `Text for ${label}`,
        "data-testid": "prompt-field",
        onInput,
        onCompositionStart: () => {
            composing.current = true;
        },
        onCompositionEnd: () => {
            composing.current = false;
            onInput();
        },
        onBlur: () => sendDraft(field.current?.value ?? draft),
        onKeyDown: (event: KeyboardEvent) => {
            // While an input method composes, Enter confirms the composition.
            if (event.isComposing || composing.current || event.keyCode === 229) return;
            if (event.key === "Enter" && !event.shiftKey) {
                event.preventDefault();
                submit();
            } else if (event.key === "Escape") {
                event.preventDefault();
                cancel();
            }
        },
    };

    return (
        <form
            ref={form}
            class="prompt"
            aria-label={label}
            onSubmit={(event) => {
                event.preventDefault();
                submit();
            }}
        >
            <div class="prompt-head">
                <span class="prompt-title">{label}</span>
                <span class="prompt-kind mono">{clip(props.action.kind)}</span>
                <span class={`prompt-count mono ${tooLong ? "hint-danger" : ""}`}>
                    {tooLong ? `${bytes.toLocaleString()} of ${LIMIT.toLocaleString()} bytes` : ""}
                </span>
            </div>
            {secret ? (
                <input
                    ref={field as Ref<HTMLInputElement>}
                    type="password"
                    autocomplete="off"
                    spellcheck={false}
                    placeholder="Paste it here. Enter sends, Escape cancels."
                    {...fieldProps}
                />
            ) : (
                <textarea
                    ref={field as Ref<HTMLTextAreaElement>}
                    rows={3}
                    placeholder="Type here. Enter sends, Shift+Enter starts a new line, Escape cancels."
                    {...fieldProps}
                />
            )}
            <div class="prompt-foot">
                <Button tone="quiet" small onClick={cancel} testid="prompt-cancel">
                    Cancel
                </Button>
                <Button
                    tone="primary"
                    small
                    disabled={props.busy || blank || tooLong}
                    onClick={submit}
                    testid="prompt-submit"
                >
                    Send
                </Button>
            </div>
        </form>
    );
}
