// The whole window: the sidebar, the section's header, the banners, the setup
// panel, the section itself and the pending action's prompt. It draws one
// complete document and keeps nothing of the app's state for itself.

import { Component, type ComponentChildren } from "preact";
import { post } from "../channel";
import { intent } from "../intents/build";
import type { WebWorkspaceState, WorkspaceSection } from "../state/document";
import { relativeTime } from "../state/time";
import type { Availability } from "./Actions";
import { ActionPrompt } from "./ActionPrompt";
import { Banners } from "./Banners";
import { ConnectorsSection } from "./Connectors";
import { GeneralsSection } from "./Generals";
import { HowToSection } from "./HowTo";
import { SECTION_TITLE_KEY } from "./focusReturn";
import { clip, hint } from "./LongText";
import { Button, Empty } from "./parts";
import { PatternsSection } from "./Patterns";
import { SettingsSection } from "./Settings";
import { SetupPanel, ShowSetupButton } from "./SetupPanel";
import { Sidebar } from "./Sidebar";
import { isNoFolder, Welcome } from "./Welcome";
import { WorkSection } from "./work/WorkSection";

export type Connection = "connected" | "loading" | "disconnected";

export function connectionOf(doc: WebWorkspaceState): Connection {
    if (doc.isConnected) return doc.isLoading && !doc.snapshot ? "loading" : "connected";
    return doc.isLoading ? "loading" : "disconnected";
}

const SUBTITLES: Record<WorkspaceSection, string> = {
    Work: "What waits on you and what the agents are doing",
    Generals: "Long-running agents and their soldiers",
    Patterns: "Ways of working the engine offers",
    Connectors: "Outside services the engine can use",
    "How to": "Notes, engines and guidance from the engine",
    Settings: "Tessary on this computer",
};

export function App(props: { doc: WebWorkspaceState | null }) {
    const doc = props.doc;
    if (!doc) {
        return (
            <div class="splash" data-testid="splash">
                <span class="brand-mark" aria-hidden="true" />
                <span>Starting Tessary…</span>
            </div>
        );
    }
    const connection = connectionOf(doc);
    const availability: Availability = doc.isBusy || !doc.isConnected ? "disabled" : "enabled";
    const snapshot = doc.snapshot;
    return (
        <div class="app" data-busy={doc.isBusy || doc.isLoading ? "true" : undefined}>
            <Sidebar
                snapshot={snapshot}
                section={doc.section}
                connection={connection}
                repository={doc.repository}
                update={doc.availableUpdate}
            />
            <main class="main" aria-busy={doc.isBusy || doc.isLoading}>
                <header class="topbar">
                    <div class="topbar-titles">
                        {/* Focus lands here when the control that held it goes away
                            (see focusReturn.ts), so it can take focus from a script. */}
                        <h1 class="topbar-title" tabIndex={-1} data-focus-key={SECTION_TITLE_KEY} data-testid="section-title">
                            {doc.section}
                        </h1>
                        <span class="topbar-sub">{SUBTITLES[doc.section]}</span>
                    </div>
                    <div class="topbar-tools">
                        {snapshot?.setup && !doc.setupVisible ? <ShowSetupButton repository={doc.repository} /> : null}
                        {snapshot ? (
                            <span class="topbar-read" title={hint(snapshot.readAt)}>
                                {doc.isBusy ? "Working…" : `Updated ${relativeTime(snapshot.readAt)}`}
                            </span>
                        ) : null}
                        <Button
                            small
                            tone="quiet"
                            disabled={!doc.isConnected}
                            onClick={() => post(intent.refresh())}
                            title="Read the workspace again"
                            testid="refresh"
                        >
                            Refresh
                        </Button>
                    </div>
                    <div class="progress" aria-hidden="true" />
                </header>
                <Banners
                    error={doc.error}
                    notice={doc.notice}
                    connection={connection}
                    repository={doc.repository}
                    menuEntryOffer={doc.settings?.mac.menuEntryOffer === true}
                />
                {snapshot && doc.setupVisible && doc.section !== "Settings" ? (
                    <SetupPanel snapshot={snapshot} repository={doc.repository} availability={availability} />
                ) : null}
                <div class="content">
                    <Guard key={doc.section}>
                        <SectionView doc={doc} availability={availability} connection={connection} />
                    </Guard>
                </div>
                {doc.pendingAction ? (
                    <ActionPrompt
                        key={doc.pendingAction.id}
                        action={doc.pendingAction}
                        initialText={doc.actionText}
                        busy={doc.isBusy}
                    />
                ) : null}
            </main>
        </div>
    );
}

function SectionView(props: { doc: WebWorkspaceState; availability: Availability; connection: Connection }) {
    const { doc, availability } = props;
    if (doc.section === "Settings") {
        return doc.settings ? (
            <div class="scroll pad">
                <SettingsSection settings={doc.settings} update={doc.availableUpdate} />
            </div>
        ) : null;
    }
    const snapshot = doc.snapshot;
    if (!snapshot) return <NoSnapshot doc={doc} connection={props.connection} />;
    switch (doc.section) {
        case "Work":
            if (isNoFolder(snapshot)) return <Welcome snapshot={snapshot} />;
            return <WorkSection doc={doc} availability={availability} />;
        case "Generals":
            return <GeneralsSection snapshot={snapshot} selectedID={doc.selectedID} availability={availability} />;
        case "Patterns":
            return (
                <div class="scroll pad">
                    <PatternsSection patterns={snapshot.patterns} availability={availability} />
                </div>
            );
        case "Connectors":
            return (
                <div class="scroll pad">
                    <ConnectorsSection connectors={snapshot.connectors} availability={availability} />
                </div>
            );
        case "How to":
            return (
                <div class="scroll pad">
                    <HowToSection snapshot={snapshot} availability={availability} />
                </div>
            );
    }
}

function NoSnapshot(props: { doc: WebWorkspaceState; connection: Connection }) {
    if (props.connection === "loading") {
        return (
            <div class="loading" data-testid="loading" role="status">
                <span class="spinner" aria-hidden="true" />
                <span>Reading {props.doc.repository ? clip(props.doc.repository) : "the workspace"}…</span>
            </div>
        );
    }
    if (!props.doc.repository) {
        return (
            <Empty title="Open a folder to start.">
                <p>Tessary runs its engine in the folder you work on.</p>
                <Button tone="primary" onClick={() => post(intent.openRepository())} testid="choose-folder">
                    Choose a folder…
                </Button>
            </Empty>
        );
    }
    return (
        <Empty title="The workspace is not available.">
            <p>Tessary has not read {clip(props.doc.repository)} yet.</p>
        </Empty>
    );
}

/**
 * Keeps a fault in one section from taking the page down: the app would take
 * a thrown error as the end of the channel and show nothing at all.
 */
class Guard extends Component<{ children: ComponentChildren }, { failed: boolean }> {
    state = { failed: false };
    componentDidCatch(error: unknown) {
        console.error("Tessary could not draw this section:", error);
        this.setState({ failed: true });
    }
    render() {
        return this.state.failed ? (
            <Empty title="This section could not be shown.">Switch sections or reopen Tessary to try again.</Empty>
        ) : (
            this.props.children
        );
    }
}
