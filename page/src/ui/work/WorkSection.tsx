// Work: what waits on the user and what the agents do, side by side with the
// selected item. Two panes can be resized: "binary" is the share of the width
// the lists take, "human" the share of the lists' height the user's items take.

import { useEffect, useState } from "preact/hooks";
import type { WebWorkspaceState } from "../../state/document";
import { answerAction, findItem, workLists } from "../../state/derive";
import { LogIndex } from "../../state/log";
import type { Availability } from "../Actions";
import { ActionButtons } from "../Actions";
import { Count, Empty } from "../parts";
import { Splitter, usePaneFraction } from "../Splitter";
import { TabList, TabPanel } from "../Tabs";
import { useShared } from "../useShared";
import { ItemDetail } from "./ItemDetail";
import { ElsewhereGroup, ItemGroup } from "./ItemList";
import { LogView } from "./LogView";
import { Sketchbook } from "./Sketchbook";

type Tab = "items" | "log" | "sketchbook";

export function WorkSection(props: { doc: WebWorkspaceState; availability: Availability }) {
    const { doc } = props;
    const snapshot = doc.snapshot;
    const [tab, setTab] = useState<Tab>("items");
    const [log] = useState(() => new LogIndex());
    log.update(snapshot);
    const unseen = log.unseen(doc.logsSeenAt);

    return (
        <div class="work">
            <div class="toolbar">
                <TabList
                    prefix="work"
                    label="Work views"
                    current={tab}
                    onSelect={setTab}
                    tabs={[
                        { value: "items", label: "Items", testid: "work-tab:items" },
                        {
                            value: "log",
                            label: (
                                <>
                                    Log <Count value={tab === "log" ? 0 : unseen} tone="accent" says={() => "new"} />
                                </>
                            ),
                            testid: "work-tab:log",
                        },
                        { value: "sketchbook", label: "Sketchbook", testid: "work-tab:sketchbook" },
                    ]}
                />
                {snapshot ? <ActionButtons actions={snapshot.actions} availability={props.availability} /> : null}
            </div>
            {tab === "items" ? (
                <TabPanel prefix="work" current={tab} class="work-panel">
                    <Items doc={doc} availability={props.availability} />
                </TabPanel>
            ) : (
                // Nothing to focus may be inside; the panel itself takes focus so the keys scroll it.
                <TabPanel prefix="work" current={tab} class="work-panel scroll pad" focusable>
                    {tab === "log" ? (
                        <LogView lines={log.lines()} logsSeenAt={doc.logsSeenAt} repository={doc.repository} />
                    ) : (
                        <Sketchbook journal={doc.sketchbook} />
                    )}
                </TabPanel>
            )}
        </div>
    );
}

/**
 * The item whose detail is drawn: the selected one, once the frame that shows
 * the selection moved has gone out. A click then shows its row selected at
 * once, and the detail, which takes most of the drawing, comes after it.
 *
 * One frame is not enough: WebKitGTK drawing in software paints the next frame
 * while the last one is still on its way to the window, so a detail drawn in
 * the following frame mostly reached the screen together with the row, as one
 * slow change. A task between two frames lets the row's frame go out first.
 */
function useDetailFollows(id: string | null): string | null {
    const [shown, setShown] = useState(id);
    useEffect(() => {
        if (shown === id) return;
        let task = 0;
        let frame = window.requestAnimationFrame(() => {
            task = window.setTimeout(() => {
                frame = window.requestAnimationFrame(() => setShown(id));
            }, 0);
        });
        return () => {
            window.cancelAnimationFrame(frame);
            window.clearTimeout(task);
        };
    }, [id, shown]);
    return shown;
}

function Items(props: { doc: WebWorkspaceState; availability: Availability }) {
    const { doc } = props;
    const snapshot = doc.snapshot!;
    const [binary, previewBinary] = usePaneFraction("binary", doc.workspaceSizes.binary, 0.38);
    const [human, previewHuman] = usePaneFraction("human", doc.workspaceSizes.human, 0.45);
    const { waiting, notes, elsewhere, openable } = workLists(snapshot);
    // The detail pane is memoized on these two, so they keep their old objects
    // while equal. Another item is drawn afresh, so it is not compared.
    const found = findItem(snapshot, useDetailFollows(doc.selectedID));
    const selected = useShared(found, found?.id);
    const answer = useShared(selected?.ask ? answerAction(snapshot, selected) : null, selected?.id);

    return (
        <div class="split split-columns" style={{ gridTemplateColumns: `${binary * 100}% auto minmax(0, 1fr)` }}>
            <div class="split split-rows lists" style={{ gridTemplateRows: `${human * 100}% auto minmax(0, 1fr)` }}>
                <div class="scroll">
                    <ItemGroup
                        title="Waiting on you"
                        items={waiting}
                        selectedID={doc.selectedID}
                        empty="Nothing waits on you."
                        testid="group:waiting"
                    />
                    <ElsewhereGroup items={elsewhere} openable={openable} />
                    {notes.length > 0 ? (
                        <ItemGroup title="Notes" items={notes} selectedID={doc.selectedID} empty="" testid="group:notes" />
                    ) : null}
                </div>
                <Splitter
                    name="human"
                    orientation="horizontal"
                    fraction={human}
                    label="Resize your items and the agents' items"
                    onPreview={previewHuman}
                />
                <div class="scroll">
                    <ItemGroup
                        title="Agents"
                        items={snapshot.agents}
                        selectedID={doc.selectedID}
                        empty="No agent is at work."
                        testid="group:agents"
                    />
                </div>
            </div>
            <Splitter
                name="binary"
                orientation="vertical"
                fraction={binary}
                label="Resize the lists and the selected item"
                onPreview={previewBinary}
            />
            <div class="scroll pane-detail">
                {selected ? (
                    <ItemDetail key={selected.id} item={selected} answer={answer} availability={props.availability} />
                ) : (
                    <Empty title="Nothing selected.">Choose an item to see what it is about.</Empty>
                )}
            </div>
        </div>
    );
}
