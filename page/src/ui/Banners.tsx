// The error and notice lines above the content, each dismissible, the strip
// that says when the engine is not there, and a portable bundle's one-time
// offer to add itself to the app menu. A dismissed line takes its button
// along; focus then goes to the other line's Dismiss, if any. The error and
// notice carry the engine's words, so a long one is cut and shows the rest on
// request.

import { post } from "../channel";
import { intent } from "../intents/build";
import { BANNER_LIMIT, LongText } from "./LongText";
import { Button } from "./parts";

export function Banners(props: {
    error: string | null;
    notice: string | null;
    connection: "connected" | "loading" | "disconnected";
    repository: string | null;
    menuEntryOffer: boolean;
}) {
    return (
        <div class="banners">
            {props.connection === "disconnected" ? (
                <div class="banner banner-offline" role="status" data-testid="disconnected">
                    <span class="banner-text">
                        {props.repository ? "Not connected to the Tessary engine." : "No folder is open."}
                    </span>
                    {props.repository ? (
                        <Button small tone="primary" onClick={() => post(intent.reconnect())} testid="reconnect">
                            Reconnect
                        </Button>
                    ) : (
                        <Button small tone="primary" onClick={() => post(intent.openRepository())}>
                            Choose a folder…
                        </Button>
                    )}
                </div>
            ) : null}
            {props.error ? (
                <div class="banner banner-error" role="alert" data-testid="error">
                    <div class="banner-text">
                        <LongText as="span" text={props.error} limit={BANNER_LIMIT} name="error" />
                    </div>
                    <Button
                        small
                        tone="quiet"
                        onClick={() => post(intent.dismissError())}
                        testid="dismiss-error"
                        focusKey="dismiss"
                        focusAfter="dismiss"
                    >
                        Dismiss
                    </Button>
                </div>
            ) : null}
            {props.menuEntryOffer ? (
                <div class="banner banner-notice" role="status" data-testid="menu-entry-offer">
                    <span class="banner-text">Add Tessary to your app menu? Settings can remove it again.</span>
                    <Button small tone="primary" onClick={() => post(intent.toggle("menuEntry", true))} testid="add-menu-entry">
                        Add to app menu
                    </Button>
                    <Button small tone="quiet" onClick={() => post(intent.dismissMenuEntryOffer())} testid="dismiss-menu-entry-offer">
                        Not now
                    </Button>
                </div>
            ) : null}
            {props.notice ? (
                <div class="banner banner-notice" role="status" data-testid="notice">
                    <div class="banner-text">
                        <LongText as="span" text={props.notice} limit={BANNER_LIMIT} name="notice" />
                    </div>
                    <Button
                        small
                        tone="quiet"
                        onClick={() => post(intent.dismissNotice())}
                        testid="dismiss-notice"
                        focusKey="dismiss"
                        focusAfter="dismiss"
                    >
                        Dismiss
                    </Button>
                </div>
            ) : null}
        </div>
    );
}
