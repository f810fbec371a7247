// The text prompt of the app's pending action. The field is uncontrolled: the
// page writes its value once, when the prompt opens for an action, and from
// then on only the user does. Documents keep arriving while the user types
// (each keystroke comes back as actionText), and some of them are older than
// what is in the field; never writing the field again is what keeps focus,
// caret, selection and input-method composition intact through all of them.

import { useEffect, useRef, useState } from "preact/hooks";
import { post } from "../channel";
import { intent } from "../intents/build";
import { trimmedActionText, utf8Length } from "../intents/rules";
import type { DesktopAction } from "../state/document";
import { Button } from "./parts";

const LIMIT = 24000;
const SEND_DELAY_MS = 150;

export function ActionPrompt(props: { action: DesktopAction; initialText: string; busy: boolean }) {
    const field = useRef<HTMLTextAreaElement>(null);
    const [draft, setDraft] = useState(props.initialText);
    const composing = useRef(false);
    const timer = useRef<number | null>(null);
    const lastSent = useRef(props.initialText);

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
        if (text === lastSent.current || utf8Length(text) > LIMIT) return;
        lastSent.current = text;
        post(intent.actionText(text));
    };
    const scheduleDraft = (text: string) => {
        if (timer.current !== null) window.clearTimeout(timer.current);
        timer.current = window.setTimeout(() => sendDraft(text), SEND_DELAY_MS);
    };

    useEffect(() => {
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

    return (
        <form
            class="prompt"
            aria-label={props.action.label}
            onSubmit={(event) => {
                event.preventDefault();
                submit();
            }}
        >
            <div class="prompt-head">
                <span class="prompt-title">{props.action.label}</span>
                <span class="prompt-kind mono">{props.action.kind}</span>
                <span class={`prompt-count mono ${tooLong ? "hint-danger" : ""}`}>
                    {tooLong ? `${bytes.toLocaleString()} of ${LIMIT.toLocaleString()} bytes` : ""}
                </span>
            </div>
            <textarea
                ref={field}
                class="prompt-field"
                rows={3}
                placeholder="Type here. Enter sends, Shift+Enter starts a new line, Escape cancels."
                aria-label={`Text for ${props.action.label}`}
                data-testid="prompt-field"
                onInput={onInput}
                onCompositionStart={() => {
                    composing.current = true;
                }}
                onCompositionEnd={() => {
                    composing.current = false;
                    onInput();
                }}
                onBlur={() => sendDraft(field.current?.value ?? draft)}
                onKeyDown={(event) => {
                    // While an input method composes, Enter confirms the composition.
                    if (event.isComposing || composing.current || event.keyCode === 229) return;
                    if (event.key === "Enter" && !event.shiftKey) {
                        event.preventDefault();
                        submit();
                    } else if (event.key === "Escape") {
                        event.preventDefault();
                        cancel();
                    }
                }}
            />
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
