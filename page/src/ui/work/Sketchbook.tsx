// The sketchbook: the milestones of this folder as a timeline, newest first.

import type { SketchbookEntry, SketchbookJournal } from "../../state/document";
import { longTime } from "../../state/time";
import { Empty } from "../parts";
import { clip, TITLE_LIMIT } from "../LongText";

const KINDS: Record<string, string> = {
    run: "First finished run",
    delivery: "Delivered",
    merged: "Merged",
    month: "A month in",
};

export function Sketchbook(props: { journal: SketchbookJournal | null | undefined }) {
    const journal = props.journal;
    if (!journal) {
        return <Empty title="No sketchbook for this folder yet.">It starts with the first reading of a folder.</Empty>;
    }
    const entries = [...journal.entries].sort(
        (a: SketchbookEntry, b: SketchbookEntry) => b.at.localeCompare(a.at) || b.id.localeCompare(a.id),
    );
    return (
        <div class="sketchbook" data-testid="sketchbook">
            <header class="sketchbook-head">
                <h2>{clip(journal.name)}</h2>
                <span>Kept since {longTime(journal.firstSeen)}</span>
            </header>
            {entries.length === 0 ? (
                <Empty title="No milestones yet.">The first finished item, every delivered and merged pull request land here.</Empty>
            ) : (
                <ol class="timeline">
                    {entries.map((entry) => (
                        <li key={entry.id} class={Object.hasOwn(KINDS, entry.kind) ? `milestone milestone-${entry.kind}` : "milestone"}>
                            <span class="milestone-mark" aria-hidden="true" />
                            <div class="milestone-body">
                                <div class="milestone-kind">{Object.hasOwn(KINDS, entry.kind) ? KINDS[entry.kind] : clip(entry.kind)}</div>
                                <div class="milestone-title">{clip(entry.title, TITLE_LIMIT)}</div>
                                <time class="milestone-time">{longTime(entry.at)}</time>
                            </div>
                        </li>
                    ))}
                </ol>
            )}
        </div>
    );
}
