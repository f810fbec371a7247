// The rules the app applies to every message the page posts. The app drops a
// message that breaks any of them without a word, so the page checks each one
// here first: a control that would post something the app ignores is a fault
// we want to see, not a click that silently does nothing.

import { SECTIONS } from "../state/document";

type Check = (value: unknown) => boolean;

interface Rule {
    required: Record<string, Check>;
    optional?: Record<string, Check>;
}

const encoder = new TextEncoder();

/** Lengths are counted the way the app counts them: in UTF-8 bytes. */
export function utf8Length(text: string): number {
    return encoder.encode(text).length;
}

const hasNul = (text: string): boolean => text.includes("\u0000");

const string =
    (min: number, max: number, extra: (text: string) => boolean = () => true): Check =>
    (value) =>
        typeof value === "string" && utf8Length(value) >= min && utf8Length(value) <= max && extra(value);

const oneOf =
    (choices: readonly string[]): Check =>
    (value) =>
        typeof value === "string" && choices.includes(value);

const boolean: Check = (value) => typeof value === "boolean";

// The app converts this one member without the strict boolean test, so 0 and 1
// pass there too; the page itself only ever sends true or false.
const looseBoolean: Check = (value) => typeof value === "boolean" || value === 0 || value === 1;

// What the app trims from an action text: tab to carriage return, NEL, the
// Unicode space separators, and the line and paragraph separators. Not the
// byte order mark, which JavaScript's own \s and trim() would take too.
const BLANK = new Set([
    0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x20, 0x85, 0xa0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
    0x2007, 0x2008, 0x2009, 0x200a, 0x2028, 0x2029, 0x202f, 0x205f, 0x3000,
]);

/** The text as the app trims it before it sends it with an action. */
export function trimmedActionText(text: string): string {
    let start = 0;
    let end = text.length;
    while (start < end && BLANK.has(text.charCodeAt(start))) start++;
    while (end > start && BLANK.has(text.charCodeAt(end - 1))) end--;
    return text.slice(start, end);
}

/** Text that may travel with an action: not blank, at most 24000 bytes, no NUL. */
export function validActionText(text: string): boolean {
    return trimmedActionText(text).length > 0 && utf8Length(text) <= 24000 && !hasNul(text);
}

export const GENERAL_NAME = /^[a-z0-9][a-z0-9-]{0,47}$/;

/** The general-page name rule; names that fail it have no page and no doctrine to open. */
export function validName(name: string): boolean {
    return GENERAL_NAME.test(name);
}

// The internet date-time the app reads: a full date, an upper-case T, a time
// with or without a fraction of a second, and Z or an offset with a colon.
const INSTANT = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.\d+)?(?:Z|[+-](\d{2}):(\d{2}))$/;

const daysInMonth = (year: number, month: number): number =>
    month === 2 && ((year % 4 === 0 && year % 100 !== 0) || year % 400 === 0)
        ? 29
        : [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][month - 1]!;

/**
 * A moment the app reads: the form above with years 0001 to 9999, the days of
 * the month (leap years counted), hours to 23, minutes and seconds to 59 (no
 * leap second) and offsets to 23:59. Date.parse is looser (lower-case letters,
 * year 0000, hour 24), so it does not decide.
 */
export function validInstant(text: string): boolean {
    const parts = INSTANT.exec(text);
    if (!parts) return false;
    const [year, month, day, hour, minute, second] = parts.slice(1, 7).map(Number) as [
        number, number, number, number, number, number,
    ];
    const offsetHours = parts[7] === undefined ? 0 : Number(parts[7]);
    const offsetMinutes = parts[8] === undefined ? 0 : Number(parts[8]);
    return (
        year >= 1 &&
        month >= 1 &&
        month <= 12 &&
        day >= 1 &&
        day <= daysInMonth(year, month) &&
        hour <= 23 &&
        minute <= 59 &&
        second <= 59 &&
        offsetHours <= 23 &&
        offsetMinutes <= 59
    );
}

// RFC 3986's unreserved characters and sub-delimiters: what a host name holds.
const NAME_CHARACTER = /^[A-Za-z0-9\-._~!$&'()*+,;=]*$/;
const URI_CHARACTERS = /^[A-Za-z0-9\-._~!$&'()*+,;=:/?#[\]@%]*$/;
const utf8 = new TextDecoder("utf-8", { fatal: true });

// The text with its escapes decoded reads as UTF-8 without a NUL; every "%"
// starts an escape of two hexadecimal digits.
function soundEscapes(text: string): boolean {
    const bytes: number[] = [];
    for (let index = 0; index < text.length; index++) {
        const code = text.charCodeAt(index);
        if (code !== 0x25) {
            bytes.push(code);
            continue;
        }
        const hex = text.slice(index + 1, index + 3);
        if (!/^[0-9A-Fa-f]{2}$/.test(hex)) return false;
        bytes.push(parseInt(hex, 16));
        index += 2;
    }
    if (bytes.includes(0)) return false;
    try {
        utf8.decode(new Uint8Array(bytes));
        return true;
    } catch {
        return false;
    }
}

const decimalOctet = (text: string): boolean => /^(?:0|[1-9]\d{0,2})$/.test(text) && Number(text) <= 255;
const ipv4 = (text: string): boolean => {
    const octets = text.split(".");
    return octets.length === 4 && octets.every(decimalOctet);
};

// The number of colon-separated groups of 1 to 4 hexadecimal digits, the last
// possibly an IPv4 address worth two, or -1 when the text is not such a list.
function groupCount(text: string, endsInIPv4: boolean): number {
    if (text === "") return 0;
    const groups = text.split(":");
    let count = 0;
    for (const [index, group] of groups.entries()) {
        if (endsInIPv4 && index === groups.length - 1 && group.includes(".")) {
            if (!ipv4(group)) return -1;
            count += 2;
        } else if (/^[0-9A-Fa-f]{1,4}$/.test(group)) {
            count += 1;
        } else {
            return -1;
        }
    }
    return count;
}

// An IPv6 address as RFC 3986 writes it: eight groups, or fewer around one
// "::" that stands for at least one.
function ipv6(text: string): boolean {
    const gap = text.indexOf("::");
    if (gap === -1) return groupCount(text, true) === 8;
    if (text.indexOf("::", gap + 1) !== -1) return false;
    const head = groupCount(text.slice(0, gap), false);
    const tail = groupCount(text.slice(gap + 2), true);
    return head >= 0 && tail >= 0 && head + tail <= 7;
}

const port = (text: string): boolean => /^\d*$/.test(text) && (text === "" || Number(text) <= 65535);

function authority(text: string): boolean {
    const at = text.indexOf("@");
    if (at !== -1) {
        if (!/^[A-Za-z0-9\-._~!$&'()*+,;=:%]*$/.test(text.slice(0, at))) return false;
        text = text.slice(at + 1);
    }
    if (text.startsWith("[")) {
        const close = text.indexOf("]");
        if (close === -1 || !ipv6(text.slice(1, close))) return false;
        const after = text.slice(close + 1);
        if (after === "") return true;
        return after.startsWith(":") && port(after.slice(1));
    }
    const colon = text.indexOf(":");
    const host = colon === -1 ? text : text.slice(0, colon);
    return host !== "" && NAME_CHARACTER.test(host) && (colon === -1 || port(text.slice(colon + 1)));
}

/**
 * A web address the app opens in the browser; the page draws a link only for
 * these. The same rule as the app's (TessaryApp/web/WebAddress.h): 1 to 8192
 * bytes of the characters RFC 3986 allows, whole escapes that decode to UTF-8
 * without NUL, "http://" or "https://" in any case, then an authority of an
 * optional user part, a host name or bracketed IPv6 address, and an optional
 * port up to 65535. The browser's own URL parser repairs far more than the
 * app takes, so it does not decide.
 */
export function validWebAddress(text: string): boolean {
    // Only ASCII passes, so characters count as bytes.
    if (text.length === 0 || text.length > 8192 || !URI_CHARACTERS.test(text) || !soundEscapes(text)) return false;
    const scheme = /^https?:\/\//i.exec(text);
    if (!scheme) return false;
    const rest = text.slice(scheme[0].length);
    const end = rest.search(/[/?#]/);
    return authority(end === -1 ? rest : rest.slice(0, end));
}

const path = (text: string) => text.startsWith("/") && !hasNul(text);
const actionTextCheck: Check = (value) => typeof value === "string" && validActionText(value);
const fraction: Check = (value) =>
    typeof value === "number" && Number.isFinite(value) && value >= 0.2 && value <= 0.8;

const none: Rule = { required: {} };
const enabled: Rule = { required: { enabled: boolean } };

export const INTENT_RULES = {
    select: { required: { id: string(1, 2048) } },
    section: { required: { value: oneOf(SECTIONS) } },
    action: { required: { id: string(1, 2048) }, optional: { text: actionTextCheck } },
    actionText: { required: { text: string(0, 24000) } },
    submitAction: { required: { text: string(0, 24000) } },
    openProject: {
        required: { root: string(1, 16384, (root) => root === "all" || path(root)) },
    },
    closeProject: { required: { root: string(1, 16384, path) } },
    openURL: { required: { url: (value: unknown) => typeof value === "string" && validWebAddress(value) } },
    openPage: { required: { general: (value: unknown) => typeof value === "string" && validName(value) } },
    openDoctrine: {
        required: {
            general: (value: unknown) => typeof value === "string" && validName(value),
            reveal: looseBoolean,
        },
    },
    workspaceSize: { required: { name: oneOf(["binary", "human"]), value: fraction } },
    logsSeen: {
        required: {
            at: string(1, 64, validInstant),
            repository: string(1, 16384, (text) => !hasNul(text)),
        },
    },
    setupVisibility: {
        required: { visible: boolean, repository: string(1, 16384, (text) => !hasNul(text)) },
    },
    installUpdate: { required: { version: string(1, 256) } },
    automaticUpdates: enabled,
    telemetry: enabled,
    launchAtLogin: enabled,
    menuEntry: enabled,
    notifications: enabled,
    menuBar: enabled,
    dock: enabled,
    appearance: { required: { value: oneOf(["system", "light", "dark"]) } },
    openSystemSettings: { required: { pane: oneOf(["loginItems", "notifications"]) } },
    ready: none,
    cancelAction: none,
    openRepository: none,
    openWindow: none,
    reconnect: none,
    refresh: none,
    dismissError: none,
    dismissNotice: none,
    showUpdate: none,
    checkForUpdates: none,
    dismissMenuEntryOffer: none,
} satisfies Record<string, Rule>;

export type IntentType = keyof typeof INTENT_RULES;

export const INTENT_TYPES = Object.keys(INTENT_RULES) as IntentType[];

// A string with half of a surrogate pair cannot be written as UTF-8, so the
// app cannot read a message that holds one at all.
const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;

/** True when the app would take this message body: known type, known members, values within limits. */
export function isValidIntent(body: unknown): boolean {
    if (typeof body !== "object" || body === null || Array.isArray(body)) return false;
    const record = body as Record<string, unknown>;
    for (const value of Object.values(record)) {
        if (typeof value === "string" && LONE_SURROGATE.test(value)) return false;
    }
    const type = record.type;
    if (typeof type !== "string" || !Object.hasOwn(INTENT_RULES, type)) return false;
    const rule: Rule = INTENT_RULES[type as IntentType];
    const optional = rule.optional ?? {};
    for (const key of Object.keys(record)) {
        if (key !== "type" && !Object.hasOwn(rule.required, key) && !Object.hasOwn(optional, key)) {
            return false;
        }
    }
    for (const [key, check] of Object.entries(rule.required)) {
        if (!Object.hasOwn(record, key) || !check(record[key])) return false;
    }
    for (const [key, check] of Object.entries(optional)) {
        if (Object.hasOwn(record, key) && !check(record[key])) return false;
    }
    return true;
}
