// The left column: the folder, the six sections with their counts, the
// projects the engine knows, and the connection.

import { post } from "../channel";
import { intent } from "../intents/build";
import { SECTIONS, type DesktopSnapshot, type Project, type WorkspaceSection } from "../state/document";
import { generals, waitingOnYou } from "../state/derive";
import { relativeTime } from "../state/time";
import { clip, hint } from "./LongText";
import { Count, counted, Dot } from "./parts";

const SHORTCUT_HINT = "Alt+1 to Alt+6 switch sections";

const WAITING = counted("item waiting on you", "items waiting on you");
const MARCHING = counted("general marching", "generals marching");
// What each section's count says after its number; Generals counts generals.
const SECTION_COUNTS: Partial<Record<WorkspaceSection, (count: number) => string>> = {
    Work: WAITING,
    Connectors: () => "not connected",
};

export function Sidebar(props: {
    snapshot: DesktopSnapshot | null;
    section: WorkspaceSection;
    connection: "connected" | "loading" | "disconnected";
    repository: string | null;
    update: { version: string; isReadyToInstall: boolean } | null;
}) {
    const snapshot = props.snapshot;
    const counts: Partial<Record<WorkspaceSection, number>> = {
        Work: waitingOnYou(snapshot).length,
        Generals: generals(snapshot).length,
        Connectors: snapshot ? snapshot.connectors.filter((connector) => !connector.connected).length : 0,
    };
    const folderName = clip(snapshot?.repo.name ?? (props.repository ? baseName(props.repository) : "No folder"));
    return (
        <aside class="sidebar">
            <div class="brand">
                <span class="brand-mark" aria-hidden="true" />
                <span class="brand-name">Tessary</span>
            </div>
            <div class="folder" title={hint(snapshot?.repo.root ?? props.repository)}>
                <div class="folder-name">{snapshot?.scope === "all" ? "All projects" : folderName}</div>
                {snapshot?.repo.branch ? <div class="folder-branch mono">{clip(snapshot.repo.branch)}</div> : null}
            </div>
            <nav class="nav" aria-label="Sections" title={SHORTCUT_HINT}>
                {SECTIONS.map((section, index) => (
                    <button
                        type="button"
                        key={section}
                        class="nav-item"
                        aria-current={section === props.section ? "page" : undefined}
                        aria-keyshortcuts={`Alt+${index + 1}`}
                        data-testid={`section:${section}`}
                        onClick={() => {
                            if (section !== props.section) post(intent.section(section));
                        }}
                    >
                        <span class="nav-label">{section}</span>
                        <Count
                            value={counts[section] ?? 0}
                            tone={section === "Work" ? "accent" : "neutral"}
                            says={SECTION_COUNTS[section]}
                        />
                    </button>
                ))}
            </nav>
            <Projects snapshot={snapshot} />
            {props.update ? (
                <button
                    type="button"
                    class="update-chip"
                    data-testid="update-chip"
                    onClick={() => {
                        if (props.section !== "Settings") post(intent.section("Settings"));
                    }}
                >
                    <Dot tone="accent" />
                    {props.update.isReadyToInstall ? `Tessary ${clip(props.update.version)} is ready` : `Tessary ${clip(props.update.version)} is available`}
                </button>
            ) : null}
            <div class="connection" data-testid="connection">
                <Dot
                    tone={props.connection === "connected" ? "ok" : props.connection === "loading" ? "warn" : "danger"}
                />
                <span class="connection-text">
                    {props.connection === "connected"
                        ? snapshot
                            ? `Read ${relativeTime(snapshot.readAt)}`
                            : "Connected"
                        : props.connection === "loading"
                          ? "Connecting…"
                          : "Disconnected"}
                </span>
            </div>
        </aside>
    );
}

function baseName(path: string): string {
    const parts = path.split("/").filter(Boolean);
    return parts[parts.length - 1] ?? path;
}

function Projects(props: { snapshot: DesktopSnapshot | null }) {
    const snapshot = props.snapshot;
    const projects = snapshot?.projects ?? [];
    const allView = snapshot?.scope === "all";
    return (
        <div class="projects">
            <div class="projects-head">
                <span>Projects</span>
            </div>
            {projects.length > 0 ? (
                <ul class="project-list">
                    <li>
                        <button
                            type="button"
                            class="project"
                            aria-current={allView ? "true" : undefined}
                            data-testid="project:all"
                            onClick={() => {
                                if (!allView) post(intent.openProject("all"));
                            }}
                        >
                            <span class="project-name">All projects</span>
                            <Count
                                value={projects.reduce((sum, project) => sum + (project.needsYou ?? 0), 0)}
                                tone="accent"
                                says={WAITING}
                            />
                        </button>
                    </li>
                    {projects.map((project) => (
                        <ProjectRow key={project.root} project={project} allView={allView} />
                    ))}
                </ul>
            ) : null}
            <div class="project-tools">
                <button type="button" class="link-button" onClick={() => post(intent.openRepository())} data-testid="add-folder">
                    Add folder…
                </button>
                <button type="button" class="link-button" onClick={() => post(intent.openWindow())} data-testid="new-window">
                    New window…
                </button>
            </div>
        </div>
    );
}

function ProjectRow(props: { project: Project; allView: boolean }) {
    const project = props.project;
    const current = project.current && !props.allView;
    const marching = project.marching ?? 0;
    const name = clip(project.name);
    return (
        <li class="project-row">
            <button
                type="button"
                class="project"
                aria-current={current ? "true" : undefined}
                title={hint(project.root)}
                data-testid={`project:${project.root}`}
                onClick={() => {
                    if (!current) post(intent.openProject(project.root));
                }}
            >
                <span class="project-name">{name}</span>
                <span class="project-counts">
                    {marching > 0 ? (
                        <span class="marching" title={`${marching} marching`}>
                            <Dot tone="accent" />
                            <Count value={marching} says={MARCHING} />
                        </span>
                    ) : null}
                    <Count value={project.needsYou ?? 0} tone="accent" says={WAITING} />
                </span>
            </button>
            {project.open === true ? (
                <button
                    type="button"
                    class="project-close"
                    aria-label={`Close ${name}`}
                    title={`Close ${name}`}
                    data-testid={`close:${project.root}`}
                    onClick={() => post(intent.closeProject(project.root))}
                >
                    ×
                </button>
            ) : null}
        </li>
    );
}
