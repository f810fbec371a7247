// Connectors: the outside services the engine can use, what each still needs,
// how to set it up, and the state of its connection.

import { memo } from "preact/compat";
import { post } from "../channel";
import { intent } from "../intents/build";
import { validWebAddress } from "../intents/rules";
import type { Connection, DesktopConnector } from "../state/document";
import { longTime, relativeTime } from "../state/time";
import type { Availability } from "./Actions";
import { ActionButtons } from "./Actions";
import { clip, LongText, TEXT_LIMIT } from "./LongText";
import { Chips, Dot, Empty, Fields, Mono, Pill } from "./parts";

export function ConnectorsSection(props: { connectors: DesktopConnector[]; availability: Availability }) {
    if (props.connectors.length === 0) {
        return <Empty title="No connectors.">The engine offers none for this folder.</Empty>;
    }
    return (
        <div class="cards">
            {props.connectors.map((connector) => (
                <ConnectorCard key={connector.id} connector={connector} availability={props.availability} />
            ))}
        </div>
    );
}

const ConnectorCard = memo(function ConnectorCard(props: { connector: DesktopConnector; availability: Availability }) {
    const connector = props.connector;
    const onboarding = connector.onboarding;
    const setupURL = onboarding?.url && validWebAddress(onboarding.url) ? onboarding.url : null;
    const name = clip(connector.name);
    return (
        <article class="card" data-testid={`connector:${connector.id}`} aria-label={name}>
            <header class="card-head">
                <Dot tone={connector.connected ? "ok" : "neutral"} />
                <h2 class="card-title">{name}</h2>
                {connector.connected ? <Pill text="Connected" tone="ok" /> : <Pill text="Not connected" tone="neutral" />}
            </header>
            <LongText class="card-summary" text={connector.summary} limit={TEXT_LIMIT} name="summary" />
            {connector.missing.length > 0 ? (
                <div class="missing">
                    <span class="missing-label">Missing</span>
                    <Chips words={connector.missing} tone="warn" />
                </div>
            ) : null}
            {connector.guidance ? <LongText class="guidance" text={connector.guidance} limit={TEXT_LIMIT} name="guidance" /> : null}
            {connector.note ? <LongText class="note" text={connector.note} limit={TEXT_LIMIT} name="note" /> : null}
            {connector.connection ? <ConnectionView connection={connector.connection} /> : null}
            <Fields
                rows={[
                    ["Requires", connector.requires.length ? <Chips words={connector.requires} /> : null],
                    ["Setup", onboarding ? onboarding.method : null],
                    ["Gives", onboarding?.capabilities.length ? <Chips words={onboarding.capabilities} /> : null],
                ]}
            />
            <div class="card-foot">
                <ActionButtons actions={connector.actions} availability={props.availability} primary="first" />
                {setupURL ? (
                    <button
                        type="button"
                        class="link-button"
                        onClick={() => post(intent.openURL(setupURL))}
                        data-testid={`onboarding:${connector.id}`}
                    >
                        Open setup page ↗
                    </button>
                ) : null}
            </div>
        </article>
    );
});

function ConnectionView(props: { connection: Connection }) {
    const connection = props.connection;
    const cloud = connection.googleCloud;
    const projects = connection.googleCloudProjects;
    const repository = connection.repository;
    return (
        <div class="connection-box">
            <div class="connection-state">
                <Pill text={connection.state} />
                {connection.detail ? <LongText as="span" text={connection.detail} limit={TEXT_LIMIT} name="connection detail" testid="connection-detail" /> : null}
                {connection.checkedAt ? (
                    <span class="quiet" title={longTime(connection.checkedAt)}>
                        checked {relativeTime(connection.checkedAt)}
                    </span>
                ) : null}
            </div>
            {connection.deviceCode ? (
                <div class="device-code">
                    <span class="device-code-label">Enter this code on your other device</span>
                    <Mono>{connection.deviceCode}</Mono>
                </div>
            ) : null}
            <Fields
                rows={[
                    ["Account", connection.account ? <Mono>{connection.account}</Mono> : null],
                    ["Tools", typeof connection.tools === "number" ? String(connection.tools) : null],
                    [
                        "Repository",
                        repository ? (
                            <span class="inline">
                                {repository.slug ? <Mono>{repository.slug}</Mono> : null}
                                <Pill text={repository.state} />
                                <span>{clip(repository.detail, TEXT_LIMIT)}</span>
                            </span>
                        ) : null,
                    ],
                    [
                        "Google Cloud",
                        cloud ? (
                            <span class="inline">
                                <Mono>{cloud.project}</Mono>
                                <span>as {clip(cloud.account)}</span>
                                {cloud.impersonate ? <span>impersonating {clip(cloud.impersonate)}</span> : null}
                            </span>
                        ) : null,
                    ],
                ]}
            />
            {projects ? (
                <div class="cloud-projects">
                    <div class="cloud-projects-head">
                        Projects for <Mono>{projects.account}</Mono>
                        {projects.impersonate ? <span> impersonating {clip(projects.impersonate)}</span> : null}
                    </div>
                    {projects.projects.length === 0 ? (
                        <p class="quiet">This account can use no project.</p>
                    ) : (
                        <ul class="cloud-list">
                            {projects.projects.map((project) => (
                                <li
                                    key={project.id}
                                    class={cloud?.project === project.id ? "current" : undefined}
                                    aria-current={cloud?.project === project.id ? "true" : undefined}
                                >
                                    <span>{clip(project.name)}</span>
                                    <Mono>{project.id}</Mono>
                                </li>
                            ))}
                        </ul>
                    )}
                </div>
            ) : null}
        </div>
    );
}
