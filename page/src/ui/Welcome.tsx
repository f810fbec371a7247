// What the Work section shows in the workspace with no folder: the engine's
// own home, where the app starts before the user has chosen a folder. The
// first thing to do there is to choose one.

import { post } from "../channel";
import { intent } from "../intents/build";
import type { DesktopSnapshot } from "../state/document";
import { Button, Empty } from "./parts";

/** The name the engine gives the workspace with no folder. */
const NO_FOLDER = "No folder";

export function isNoFolder(snapshot: DesktopSnapshot): boolean {
    return snapshot.scope !== "all" && snapshot.repo.name === NO_FOLDER;
}

export function Welcome(props: { snapshot: DesktopSnapshot }) {
    const known = (props.snapshot.projects ?? []).length;
    return (
        <div class="scroll pad" data-testid="welcome">
            <Empty title="Welcome to Tessary">
                <p>Tessary runs its engine in the folder you work on and shows what its agents do there.</p>
                <Button tone="primary" onClick={() => post(intent.openRepository())} testid="choose-folder">
                    Choose a folder…
                </Button>
                {known > 0 ? <p>Or open one of your projects from the list beside.</p> : null}
            </Empty>
        </div>
    );
}
