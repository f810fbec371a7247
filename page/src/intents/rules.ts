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

const TRIMMED = /^[\s\u0085\u2028\u2029]+|[\s\u0085\u2028\u2029]+$/g;

/** Text that may travel with an action: not blank, at most 24000 bytes, no NUL. */
export function validActionText(text: string): boolean {
    return text.replace(TRIMMED, "").length > 0 && utf8Length(text) <= 24000 && !hasNul(text);
}

export const GENERAL_NAME = /^[a-z0-9][a-z0-9-]{0,47}$/;

/** The general-page name rule; names that fail it have no page and no doctrine to open. */
export function validName(name: string): boolean {
    return GENERAL_NAME.test(name);
}

// The app reads an internet date-time, with or without fractional seconds.
const INSTANT = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$/i;

export function validInstant(text: string): boolean {
    return INSTANT.test(text) && !Number.isNaN(Date.parse(text));
}

/**
 * A well-formed http or https address. The app's URL parser is stricter than the
 * browser's, so anything with spaces, controls or characters outside printable
 * ASCII is refused here even when the browser would repair it.
 */
export function validWebAddress(text: string): boolean {
    if (utf8Length(text) > 8192 || !/^[\x21-\x7e]+$/.test(text)) return false;
    try {
        const url = new URL(text);
        return (url.protocol === "http:" || url.protocol === "https:") && url.host !== "";
    } catch {
        return false;
    }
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
} satisfies Record<string, Rule>;

export type IntentType = keyof typeof INTENT_RULES;

export const INTENT_TYPES = Object.keys(INTENT_RULES) as IntentType[];

/** True when the app would take this message body: known type, known members, values within limits. */
export function isValidIntent(body: unknown): boolean {
    if (typeof body !== "object" || body === null || Array.isArray(body)) return false;
    const record = body as Record<string, unknown>;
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
