// The log: every item's feed in one list, newest first. Opening it tells the
// app that the user has seen the logs up to now, with an ISO 8601 time; the
// events that were new when the view opened stay marked while it is open.

import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { post } from "../../channel";
import { intent } from "../../intents/build";
import { type LogLine, unseenCount } from "../../state/log";
import { longTime, parseTime, shortTime } from "../../state/time";
import { Empty } from "../parts";
import { clip, ROW_LIMIT, TEXT_LIMIT } from "../LongText";

const PAGE = 200;

export function LogView(props: { lines: LogLine[]; logsSeenAt: string | null; repository: string | null }) {
    const baseline = useRef(parseTime(props.logsSeenAt));
    const marked = useRef<string | null>(null);
    const [limit, setLimit] = useState(PAGE);
    const newest = props.lines[0];
    const newestKey = newest ? `${newest.event.id}@${newest.event.at ?? ""}` : null;
    const unseen = useMemo(() => unseenCount(props.lines, props.logsSeenAt), [props.lines, props.logsSeenAt]);

    // Mark once per newest event, so a clock that runs behind the engine's
    // cannot make the page mark again with every document.
    useEffect(() => {
        if (!props.repository || newestKey === null || unseen === 0 || marked.current === newestKey) return;
        marked.current = newestKey;
        post(intent.logsSeen(new Date().toISOString(), props.repository));
    }, [newestKey, unseen, props.repository]);

    if (props.lines.length === 0) {
        return (
            <Empty title="No log lines yet.">
                Agents write here as they work. New lines are marked until you have seen them.
            </Empty>
        );
    }
    const shown = props.lines.slice(0, limit);
    return (
        <div class="log" data-testid="log">
            <ol class="log-lines">
                {shown.map((line) => {
                    const fresh = line.time !== null && (baseline.current === null || line.time > baseline.current);
                    return (
                        <li key={`${line.item.id}/${line.event.id}`} class={fresh ? "log-line log-new" : "log-line"}>
                            {/* The mark of a new line is its colour; this says it in words. */}
                            {fresh ? <span class="visually-hidden">New: </span> : null}
                            <time class="log-time mono" title={longTime(line.event.at)}>
                                {shortTime(line.event.at)}
                            </time>
                            <span class="log-item" title={clip(line.item.id, ROW_LIMIT)}>
                                {clip(line.item.title, ROW_LIMIT)}
                            </span>
                            <span class="log-kind">{clip(line.event.kind)}</span>
                            <span class="log-text">{clip(line.event.text, TEXT_LIMIT)}</span>
                        </li>
                    );
                })}
            </ol>
            {props.lines.length > limit ? (
                <button type="button" class="link-button log-more" onClick={() => setLimit(limit + PAGE)}>
                    Show {Math.min(PAGE, props.lines.length - limit)} more
                </button>
            ) : null}
        </div>
    );
}
