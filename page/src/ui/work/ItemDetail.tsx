// Everything about one item: what it is, what it asks, what to do about it and
// what has happened so far.

import { memo } from "preact/compat";
import { useState } from "preact/hooks";
import { post } from "../../channel";
import { intent } from "../../intents/build";
import { validWebAddress } from "../../intents/rules";
import type { DesktopAction, DesktopItem, InsightEvent, PSW, Soldier } from "../../state/document";
import { canAnswerWith, optionText } from "../../state/derive";
import { longTime, relativeTime, shortTime } from "../../state/time";
import { ActionButtons, type Availability } from "../Actions";
import { clip, hint, LongText, PILL_LIMIT, ROW_LIMIT, TEXT_LIMIT, TITLE_LIMIT } from "../LongText";
import { Block, Button, Empty, Fields, Mono, Pill } from "../parts";
import { TabList, TabPanel } from "../Tabs";

export const ItemDetail = memo(function ItemDetail(props: {
    item: DesktopItem;
    /** The action that answers the item's question, as the app resolves it; null when there is none. */
    answer: DesktopAction | null;
    availability: Availability;
}) {
    const item = props.item;
    return (
        <article class="detail" data-testid="item-detail" aria-label={clip(item.title, ROW_LIMIT)}>
            <header class="detail-head">
                <div class="detail-tags">
                    <Pill text={item.status} />
                    {item.state ? <Pill text={item.state} tone="neutral" /> : null}
                    <span class="detail-kind">{clip(item.kind)}</span>
                    {item.project ? (
                        <span class="detail-project" title={hint(item.project.root)}>
                            {clip(item.project.name)}
                        </span>
                    ) : null}
                </div>
                <LongStatus item={item} />
                <LongText as="h2" class="detail-title" text={item.title} limit={TITLE_LIMIT} name="title" />
                <div class="detail-id">
                    <Mono>{item.id}</Mono>
                    {item.insight.updatedAt ? (
                        <span title={longTime(item.insight.updatedAt)}>updated {relativeTime(item.insight.updatedAt)}</span>
                    ) : null}
                </div>
                <ActionButtons actions={item.actions} availability={props.availability} primary="first" />
            </header>
            {item.ask ? <AskCard item={item} answer={props.answer} availability={props.availability} /> : null}
            <PSWBlock psw={item.psw} />
            <Activity item={item} />
            {item.soldiers && item.soldiers.length > 0 ? <Soldiers soldiers={item.soldiers} /> : null}
            {item.details.length > 0 ? (
                <Block title="Details">
                    <Fields
                        rows={item.details.map((entry) => [
                            clip(entry.label, ROW_LIMIT),
                            entry.value ? (
                                <LongText as="span" text={entry.value} limit={TEXT_LIMIT} name={clip(entry.label, 60)} testid={`detail:${entry.label}`} />
                            ) : null,
                        ])}
                    />
                </Block>
            ) : null}
            <Events item={item} />
        </article>
    );
});

/** A status or state too long for its pill, below the pills, whole on request. */
export function LongStatus(props: { item: DesktopItem }) {
    const { status, state } = props.item;
    return (
        <>
            {status.length > PILL_LIMIT ? <LongText class="detail-sub" text={status} limit={ROW_LIMIT} name="status" /> : null}
            {state && state.length > PILL_LIMIT ? <LongText class="detail-sub" text={state} limit={ROW_LIMIT} name="state" /> : null}
        </>
    );
}

function AskCard(props: { item: DesktopItem; answer: DesktopAction | null; availability: Availability }) {
    const ask = props.item.ask!;
    const answer = props.answer;
    const picks = new Set(ask.recommend?.picks ?? []);
    return (
        <section class="ask" aria-label="Question" data-testid="ask">
            <div class="ask-head">
                <span class="ask-kind">{clip(ask.kind)}</span>
                {ask.deadline ? <span class="ask-deadline">Due {shortTime(ask.deadline)}</span> : null}
            </div>
            <LongText class="ask-question" text={ask.question} limit={TEXT_LIMIT} name="question" />
            <div class="ask-options">
                {ask.options.map((option, index) => {
                    const text = optionText(option);
                    const recommended = picks.has(option.label) || (option.argument != null && picks.has(option.argument));
                    return (
                        <Button
                            key={`${index}:${option.label}`}
                            tone={recommended ? "primary" : "plain"}
                            disabled={!answer || props.availability === "disabled" || !canAnswerWith(text)}
                            title={answer ? undefined : "This item offers no action to answer with."}
                            testid={`option:${index}`}
                            onClick={() => {
                                if (answer) post(intent.action(answer.id, text));
                            }}
                        >
                            {clip(option.label, ROW_LIMIT)}
                            {recommended ? <span class="recommended">Recommended</span> : null}
                        </Button>
                    );
                })}
            </div>
            {ask.recommend?.why ? (
                <LongText class="ask-why" text={ask.recommend.why} limit={TEXT_LIMIT} name="recommendation" />
            ) : null}
        </section>
    );
}

export function PSWBlock(props: { psw: PSW }) {
    const rows: [string, string][] = [
        ["Problem", props.psw.problem],
        ["Solution", props.psw.solution],
        ["Watch", props.psw.watch],
    ];
    if (rows.every(([, text]) => !text)) return null;
    return (
        <div class="psw">
            {rows.map(([label, text]) =>
                text ? (
                    <div class="psw-cell" key={label}>
                        <div class="psw-label">{label}</div>
                        <div class="psw-body">
                            <LongText class="psw-text" text={text} limit={TEXT_LIMIT} name={label.toLowerCase()} />
                        </div>
                    </div>
                ) : null,
            )}
        </div>
    );
}

function Activity(props: { item: DesktopItem }) {
    const insight = props.item.insight;
    const pr = insight.prUrl && validWebAddress(insight.prUrl) ? insight.prUrl : null;
    if (!insight.activity && !insight.watch && !insight.prUrl) return null;
    return (
        <div class="activity">
            {insight.activity ? (
                <LongText class="activity-now" text={insight.activity} limit={TEXT_LIMIT} name="activity" />
            ) : null}
            <div class="activity-meta">
                {insight.watch ? (
                    <span class="activity-watch" title={clip(insight.watch.detail, TITLE_LIMIT)}>
                        <Pill text={clip(insight.watch.state, ROW_LIMIT)} /> {clip(insight.watch.detail, TITLE_LIMIT)}
                    </span>
                ) : null}
                {insight.prUrl ? (
                    pr ? (
                        <button type="button" class="link-button mono" onClick={() => post(intent.openURL(pr))}>
                            {clip(insight.prUrl, TITLE_LIMIT)}
                        </button>
                    ) : (
                        <Mono>{clip(insight.prUrl, TITLE_LIMIT)}</Mono>
                    )
                ) : null}
            </div>
        </div>
    );
}

export function Soldiers(props: { soldiers: Soldier[] }) {
    return (
        <Block title={`Soldiers · ${props.soldiers.length}`}>
            <ul class="soldiers">
                {props.soldiers.map((soldier) => (
                    <li class="soldier" key={soldier.id}>
                        <div class="soldier-head">
                            <span class="soldier-name">{clip(soldier.name ?? soldier.id, ROW_LIMIT)}</span>
                            <Pill text={soldier.state} />
                            <span class="soldier-since" title={longTime(soldier.since)}>
                                since {shortTime(soldier.since)}
                            </span>
                        </div>
                        <LongText class="soldier-mission" text={soldier.mission} limit={TEXT_LIMIT} name="mission" testid={`mission:${soldier.id}`} />
                        {soldier.activity ? <p class="soldier-activity">{clip(soldier.activity, TITLE_LIMIT)}</p> : null}
                        <div class="soldier-meta mono">
                            {[soldier.harness, soldier.model, soldier.branch].filter(Boolean).map((part) => clip(part)).join(" · ")}
                        </div>
                    </li>
                ))}
            </ul>
        </Block>
    );
}

// A thread or feed can be long; the newest events are the ones that matter,
// and the rest are a click away.
const SHOWN = 60;

function Events(props: { item: DesktopItem }) {
    const thread = props.item.insight.thread;
    const feed = props.item.insight.feed ?? [];
    const [tab, setTab] = useState<"thread" | "feed">(thread.length === 0 && feed.length > 0 ? "feed" : "thread");
    const events = tab === "thread" ? thread : feed;
    return (
        <section class="block">
            <header class="block-head">
                <TabList
                    prefix="events"
                    label="Messages"
                    class="tabs tabs-inline"
                    current={tab}
                    onSelect={setTab}
                    tabs={[
                        { value: "thread", label: <TabLabel text="Thread" count={thread.length} /> },
                        { value: "feed", label: <TabLabel text="Feed" count={feed.length} /> },
                    ]}
                />
            </header>
            <TabPanel prefix="events" current={tab}>
                {events.length === 0 ? (
                    <Empty title={tab === "thread" ? "No messages yet." : "No feed events yet."} />
                ) : (
                    <EventList events={events} key={`${props.item.id}:${tab}`} />
                )}
            </TabPanel>
        </section>
    );
}

function TabLabel(props: { text: string; count: number }) {
    return (
        <>
            {props.text} <span class="tab-count">{props.count}</span>
        </>
    );
}

export const EventList = memo(function EventList(props: { events: InsightEvent[] }) {
    const [all, setAll] = useState(false);
    const hidden = all ? 0 : Math.max(0, props.events.length - SHOWN);
    const shown = hidden > 0 ? props.events.slice(hidden) : props.events;
    return (
        <ol class="events">
            {hidden > 0 ? (
                <li class="events-more">
                    <button type="button" class="link-button" onClick={() => setAll(true)}>
                        Show {hidden} earlier
                    </button>
                </li>
            ) : null}
            {shown.map((event) => (
                <EventRow key={event.id} event={event} />
            ))}
        </ol>
    );
});

// The roles whose events are marked apart; any other role is drawn plain.
const MARKED_ROLES = new Set(["user", "human"]);

const EventRow = memo(function EventRow(props: { event: InsightEvent }) {
    const event = props.event;
    const role = event.role && MARKED_ROLES.has(event.role) ? event.role : "other";
    return (
        <li class={`event event-${role}`}>
            <div class="event-meta">
                <span class="event-role">{clip(event.role ?? event.kind)}</span>
                {event.role ? <span class="event-kind">{clip(event.kind)}</span> : null}
                {event.at ? (
                    <time class="event-time mono" title={longTime(event.at)}>
                        {shortTime(event.at)}
                    </time>
                ) : null}
            </div>
            <LongText class="event-text" text={event.text} limit={TEXT_LIMIT} name="message" testid={`event:${event.id}`} />
            {event.delivery || event.updates ? (
                <div class="event-foot">
                    {event.delivery ? <span>{clip(event.delivery)}</span> : null}
                    {event.updates ? <span>updates {clip(event.updates)}</span> : null}
                </div>
            ) : null}
        </li>
    );
});
