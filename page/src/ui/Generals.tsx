// Generals: the long-running agents, each with its soldiers, its page shown in
// a frame, and its instructions file.

import { memo } from "preact/compat";
import { useEffect, useRef } from "preact/hooks";
import { post } from "../channel";
import { intent } from "../intents/build";
import type { DesktopItem, DesktopSnapshot } from "../state/document";
import { detail, doctrinePath, generalName, generals, hasPage } from "../state/derive";
import { selectAhead } from "../state/selectAhead";
import { longTime, relativeTime } from "../state/time";
import type { Availability } from "./Actions";
import { ActionButtons } from "./Actions";
import { clip, hint, LongText, ROW_LIMIT, TEXT_LIMIT, TITLE_LIMIT } from "./LongText";
import { Button, counted, Dot, DrawnCount, Empty, Mono, Pill, toneOf } from "./parts";
import { sameFields } from "./sameFields";
import { optionAttributes, type RowPlace, samePlace, spokenRow, VirtualRows } from "./VirtualRows";
import { LongStatus, PSWBlock, Soldiers } from "./work/ItemDetail";

export function GeneralsSection(props: {
    snapshot: DesktopSnapshot;
    selectedID: string | null;
    availability: Availability;
}) {
    const list = generals(props.snapshot);
    if (list.length === 0) {
        return (
            <div class="scroll pad">
                <Empty title="No generals yet.">
                    A general is a long-running agent with soldiers under it. The setup panel shows how to start one.
                </Empty>
            </div>
        );
    }
    const chosen = list.find((item) => item.id === props.selectedID) ?? list[0]!;
    return (
        <div class="split split-columns generals" style={{ gridTemplateColumns: "minmax(200px, 30%) minmax(0, 1fr)" }}>
            <div class="scroll list-pane">
                <VirtualRows
                    items={list}
                    keyOf={generalKey}
                    label="Generals"
                    keys="select"
                    reveal={chosen.id}
                    row={(item, place) => (
                        <GeneralRow view={generalRowView(item, chosen.id, props.selectedID)} place={place} />
                    )}
                />
            </div>
            <div class="scroll pane-detail">
                <General key={chosen.id} item={chosen} availability={props.availability} />
            </div>
        </div>
    );
}

const generalKey = (item: DesktopItem) => item.id;
const SOLDIERS = counted("soldier", "soldiers");

/** Everything a general's row shows; rows with equal views look the same. */
interface GeneralRowView {
    id: string;
    name: string;
    status: string;
    marching: string | null;
    soldiers: number;
    chosen: boolean;
    selected: boolean;
}

function generalRowView(item: DesktopItem, chosenID: string, selectedID: string | null): GeneralRowView {
    return {
        id: item.id,
        name: generalName(item) ?? clip(item.title, ROW_LIMIT),
        status: clip(item.status),
        marching: clip(detail(item, "Marching in")) || null,
        soldiers: item.soldiers?.length ?? 0,
        // The chosen general is the selected one, or the first when the selection is elsewhere.
        chosen: item.id === chosenID,
        selected: item.id === selectedID,
    };
}

const GeneralRow = memo(
    function GeneralRow(props: { view: GeneralRowView; place: RowPlace }) {
        const view = props.view;
        return (
            <button
                type="button"
                class="row"
                {...optionAttributes(props.place, view.chosen)}
                aria-label={spokenRow(
                    [view.name, view.status, view.marching && `· marching in ${view.marching}`],
                    [view.soldiers > 0 && `${view.soldiers} ${SOLDIERS(view.soldiers)}`],
                )}
                data-testid={`general:${view.id}`}
                onClick={() => {
                    if (!view.selected) selectAhead(view.id);
                }}
            >
                <Dot tone={toneOf(view.status)} />
                {/* Spaces not drawn, but keeping the boxes' words apart when read. */}
                <span class="row-main">
                    <span class="row-title">{view.name}</span>{" "}
                    <span class="row-meta">
                        {view.status}
                        {view.marching ? ` · marching in ${view.marching}` : ""}
                    </span>
                </span>
                <DrawnCount value={view.soldiers} />
            </button>
        );
    },
    (before, after) => sameFields(before.view, after.view) && samePlace(before.place, after.place),
);

function General(props: { item: DesktopItem; availability: Availability }) {
    const item = props.item;
    const name = generalName(item);
    const page = hasPage(item) && name ? item.page! : null;
    const doctrine = name ? doctrinePath(item) : null;
    return (
        <article class="detail" data-testid="general-detail" aria-label={clip(item.title, ROW_LIMIT)}>
            <header class="detail-head">
                <div class="detail-tags">
                    <Pill text={item.status} />
                    {item.state ? <Pill text={item.state} tone="neutral" /> : null}
                    {name ? <Mono>{name}</Mono> : null}
                </div>
                <LongStatus item={item} />
                <LongText as="h2" class="detail-title" text={item.title} limit={TITLE_LIMIT} name="title" />
                {item.insight.activity ? (
                    <LongText class="detail-sub" text={item.insight.activity} limit={TEXT_LIMIT} name="activity" />
                ) : null}
                <div class="actions">
                    {name ? (
                        <Button
                            small
                            disabled={!page}
                            title={page ? undefined : "This general has no page yet."}
                            onClick={() => post(intent.openPage(name))}
                            testid="open-page"
                        >
                            Open page in browser
                        </Button>
                    ) : null}
                    {name && doctrine ? (
                        <>
                            <Button small onClick={() => post(intent.openDoctrine(name, "open"))} testid="open-doctrine" title={hint(doctrine)}>
                                Open agent.md
                            </Button>
                            <Button small tone="quiet" onClick={() => post(intent.openDoctrine(name, "reveal"))} testid="reveal-doctrine">
                                Show in folder
                            </Button>
                        </>
                    ) : null}
                </div>
                <ActionButtons actions={item.actions} availability={props.availability} />
            </header>
            {item.soldiers && item.soldiers.length > 0 ? (
                <Soldiers soldiers={item.soldiers} />
            ) : (
                <p class="quiet">No soldiers are out.</p>
            )}
            {page && name ? (
                <section class="page-frame">
                    <header class="block-head">
                        <h3>Page</h3>
                        <span class="block-aside" title={longTime(page.updatedAt)}>
                            updated {relativeTime(page.updatedAt)}
                            {typeof page.bytes === "number" ? ` · ${formatBytes(page.bytes)}` : ""}
                        </span>
                    </header>
                    {/* Keyed by the update time, so a rewritten page loads afresh
                        and an unchanged one is never reloaded by a new document. */}
                    <PageFrame
                        key={`${name}@${page.updatedAt}`}
                        name={name}
                    />
                </section>
            ) : (
                <p class="quiet">This general has no page yet.</p>
            )}
            <PSWBlock psw={item.psw} />
        </article>
    );
}

/**
 * A general's page in a frame. Focus inside it lives in the frame's own
 * document, where the frame matches no :focus of this page; the frame is
 * marked while it holds focus, so it can show the focus ring even when its
 * page has nothing focusable of its own.
 */
function PageFrame(props: { name: string }) {
    const frame = useRef<HTMLIFrameElement>(null);
    useEffect(() => {
        const update = () => frame.current?.toggleAttribute("data-focused", document.activeElement === frame.current);
        window.addEventListener("blur", update);
        window.addEventListener("focus", update);
        document.addEventListener("focusin", update);
        return () => {
            window.removeEventListener("blur", update);
            window.removeEventListener("focus", update);
            document.removeEventListener("focusin", update);
        };
    }, []);
    return (
        <iframe
            ref={frame}
            class="frame"
            title={`Page of ${props.name}`}
            src={`tessary-page://${props.name}`}
            sandbox="allow-scripts allow-popups"
            referrerpolicy="no-referrer"
            data-testid="general-frame"
        />
    );
}

function formatBytes(bytes: number): string {
    if (bytes < 1024) return `${Math.round(bytes)} B`;
    if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
    return `${(bytes / 1024 / 1024).toFixed(1)} MB`;
}
