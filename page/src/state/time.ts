// Times arrive as text. Most are ISO 8601, but the records only promise text,
// so anything that does not parse is shown as given, cut like any other text.

import { clip } from "./bounded";

const clock = new Intl.DateTimeFormat(undefined, { hour: "2-digit", minute: "2-digit" });
const day = new Intl.DateTimeFormat(undefined, { month: "short", day: "numeric" });
const full = new Intl.DateTimeFormat(undefined, { dateStyle: "medium", timeStyle: "short" });

export function parseTime(text: string | null | undefined): number | null {
    if (!text) return null;
    const value = Date.parse(text);
    return Number.isNaN(value) ? null : value;
}

/** A short form for lists: the time today, else the day. */
export function shortTime(text: string | null | undefined, now = Date.now()): string {
    const value = parseTime(text);
    if (value === null) return clip(text);
    const date = new Date(value);
    return Math.abs(now - value) < 20 * 3600 * 1000 ? clock.format(date) : day.format(date);
}

export function longTime(text: string | null | undefined): string {
    const value = parseTime(text);
    return value === null ? clip(text) : full.format(new Date(value));
}

/** "3m ago", "2h ago", for how fresh a reading is. */
export function relativeTime(text: string | null | undefined, now = Date.now()): string {
    const value = parseTime(text);
    if (value === null) return clip(text);
    const seconds = Math.round((now - value) / 1000);
    if (seconds < 45) return "just now";
    const minutes = Math.round(seconds / 60);
    if (minutes < 60) return `${minutes}m ago`;
    const hours = Math.round(minutes / 60);
    if (hours < 36) return `${hours}h ago`;
    const days = Math.round(hours / 24);
    return days <= 7 ? `${days}d ago` : day.format(new Date(value));
}
