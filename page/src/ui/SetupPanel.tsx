// The setup step the engine asks the user to take, shown above the content
// until the folder is set up or the user hides it.

import { post } from "../channel";
import { intent } from "../intents/build";
import type { DesktopSnapshot } from "../state/document";
import { lookupAction } from "../state/derive";
import { ActionButtons, type Availability } from "./Actions";
import { clip, LongText, TEXT_LIMIT, TITLE_LIMIT } from "./LongText";
import { Button, Pill } from "./parts";

export function SetupPanel(props: { snapshot: DesktopSnapshot; repository: string | null; availability: Availability }) {
    const setup = props.snapshot.setup;
    if (!setup) return null;
    const action = setup.actionID ? lookupAction(props.snapshot, setup.actionID) : null;
    const repository = props.repository;
    return (
        <section class="setup" aria-label="Set up" data-testid="setup">
            <div class="setup-body">
                <div class="setup-head">
                    <h2 class="setup-title">{clip(setup.title, TITLE_LIMIT)}</h2>
                    <Pill text={setup.status} />
                    {setup.activity ? <span class="setup-activity">{clip(setup.activity)}</span> : null}
                </div>
                <LongText class="setup-detail" text={setup.detail} limit={TEXT_LIMIT} name="setup step" testid="setup-detail" />
            </div>
            {action ? <ActionButtons actions={[action]} availability={props.availability} primary="first" /> : null}
            {repository ? (
                <Button
                    small
                    tone="quiet"
                    onClick={() => post(intent.setupVisibility(false, repository))}
                    testid="hide-setup"
                    focusKey="hide-setup"
                    focusAfter="show-setup"
                >
                    Hide
                </Button>
            ) : null}
        </section>
    );
}

/** The way back to a hidden setup panel. Hide and this button hand focus to each other. */
export function ShowSetupButton(props: { repository: string | null }) {
    const repository = props.repository;
    if (!repository) return null;
    return (
        <Button
            small
            tone="quiet"
            onClick={() => post(intent.setupVisibility(true, repository))}
            testid="show-setup"
            focusKey="show-setup"
            focusAfter="hide-setup"
        >
            Setup
        </Button>
    );
}
