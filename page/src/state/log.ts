// The log: every item's feed in one list, newest first, and how many of its
// lines are newer than the time the user last saw it.
//
// A busy workspace carries thousands of feed events and a new document comes
// with every change anywhere, so the index keeps what it worked out for each
// item and does it again only for items whose feed changed in what matters:
// the times for the count, the shown fields for the list.

import type { DesktopItem, DesktopSnapshot, InsightEvent } from "./document";
import { parseTime } from "./time";

export interface LogLine {
    item: DesktopItem;
    event: InsightEvent;
    time: number | null;
}

function itemsOf(snapshot: DesktopSnapshot | null): DesktopItem[] {
    return snapshot ? [...snapshot.humans, ...snapshot.agents] : [];
}

const feedOf = (item: DesktopItem): InsightEvent[] => item.insight.feed ?? [];

/** All feed events, newest first; events without a readable time go last. */
export function logLines(snapshot: DesktopSnapshot | null): LogLine[] {
    const lines: LogLine[] = [];
    for (const item of itemsOf(snapshot)) {
        for (const event of feedOf(item)) lines.push({ item, event, time: parseTime(event.at) });
    }
    return lines.sort((a, b) => (b.time ?? -Infinity) - (a.time ?? -Infinity));
}

/** How many lines are newer than `seenAt`; all of them when nothing was seen yet. */
export function unseenCount(lines: LogLine[], seenAt: string | null): number {
    const seen = parseTime(seenAt);
    if (seen === null) return lines.length;
    let count = 0;
    for (const line of lines) {
        if (line.time !== null && line.time > seen) count += 1;
        else if (line.time !== null) break; // sorted newest first
    }
    return count;
}

interface FeedTimes {
    at: (string | null | undefined)[];
    time: (number | null)[];
}

function sameTimes(known: FeedTimes, feed: InsightEvent[]): boolean {
    if (known.at.length !== feed.length) return false;
    for (let index = 0; index < feed.length; index++) if (known.at[index] !== feed[index]!.at) return false;
    return true;
}

function timesOf(feed: InsightEvent[]): FeedTimes {
    return { at: feed.map((event) => event.at), time: feed.map((event) => parseTime(event.at)) };
}

/** The fields of a line the log view shows; a line is drawn again only when one of them changed. */
function sameLines(item: DesktopItem, before: DesktopItem): boolean {
    if (item.id !== before.id || item.title !== before.title) return false;
    const feed = feedOf(item);
    const old = feedOf(before);
    if (feed.length !== old.length) return false;
    for (let index = 0; index < feed.length; index++) {
        const a = feed[index]!;
        const b = old[index]!;
        if (a.id !== b.id || a.at !== b.at || a.kind !== b.kind || a.text !== b.text) return false;
    }
    return true;
}

export class LogIndex {
    private snapshot: DesktopSnapshot | null = null;
    private times = new Map<string, FeedTimes>();
    private built: { snapshot: DesktopSnapshot | null; items: DesktopItem[]; lines: LogLine[] } | null = null;
    /** The last count, for the snapshot and the time it was counted for. */
    private counted: { snapshot: DesktopSnapshot | null; seenAt: string | null; count: number } | null = null;

    /** Takes the current snapshot; the work happens when a count or the lines are asked for. */
    update(snapshot: DesktopSnapshot | null): void {
        this.snapshot = snapshot;
    }

    /** The number of feed events newer than `seenAt` (all of them when it is null or unreadable). */
    unseen(seenAt: string | null): number {
        // A snapshot is never changed once held, so the same one counts the same.
        const counted = this.counted;
        if (counted && counted.snapshot === this.snapshot && counted.seenAt === seenAt) return counted.count;
        const count = this.count(seenAt);
        this.counted = { snapshot: this.snapshot, seenAt, count };
        return count;
    }

    private count(seenAt: string | null): number {
        const items = itemsOf(this.snapshot);
        const seen = parseTime(seenAt);
        let count = 0;
        if (seen === null) {
            for (const item of items) count += feedOf(item).length;
            return count;
        }
        const times = new Map<string, FeedTimes>();
        for (const item of items) {
            const feed = feedOf(item);
            const known = this.times.get(item.id);
            const current = known && sameTimes(known, feed) ? known : timesOf(feed);
            times.set(item.id, current);
            for (const time of current.time) if (time !== null && time > seen) count += 1;
        }
        this.times = times;
        return count;
    }

    /** The lines newest first; the same array as last time while nothing shown in them changed. */
    lines(): LogLine[] {
        const built = this.built;
        if (built && built.snapshot === this.snapshot) return built.lines;
        const items = itemsOf(this.snapshot);
        if (built && built.items.length === items.length && items.every((item, index) => sameLines(item, built.items[index]!))) {
            this.built = { ...built, snapshot: this.snapshot };
            return built.lines;
        }
        const lines = logLines(this.snapshot);
        this.built = { snapshot: this.snapshot, items, lines };
        return lines;
    }
}
