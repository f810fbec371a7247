// Runs the built page in Debian's Chromium with a stand-in for the app's
// message handler: every posted body is recorded, and documents are delivered
// the way the app delivers them.

import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before } from "node:test";
import { pathToFileURL } from "node:url";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import type { WebWorkspaceState } from "../src/state/document";

export type Body = { type: string } & Record<string, unknown>;

const FLAGS = [
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
];

export function webDir(): string {
    const dir = process.env.TESSARY_PAGE_WEB;
    if (!dir) throw new Error("TESSARY_PAGE_WEB is not set; run the tests through tests/run.mjs");
    return dir;
}

export function fixture(name: string): WebWorkspaceState {
    const dir = process.env.TESSARY_PAGE_FIXTURES!;
    return JSON.parse(readFileSync(join(dir, `${name}.json`), "utf8")) as WebWorkspaceState;
}

export interface SharedIntentCase {
    name: string;
    body: unknown;
    taken: boolean;
}

// A member value {"$repeat": [[text, count], ...]} stands for the texts
// repeated and joined. Values are replaced in place, so members such as
// "__proto__" stay the own members JSON.parse made them.
function expandRepeats(value: unknown): unknown {
    if (typeof value !== "object" || value === null) return value;
    const record = value as Record<string, unknown>;
    const keys = Object.keys(record);
    if (!Array.isArray(value) && keys.length === 1 && keys[0] === "$repeat") {
        return (record.$repeat as [string, number][]).map(([text, count]) => text.repeat(count)).join("");
    }
    for (const key of keys) record[key] = expandRepeats(record[key]);
    return value;
}

/**
 * The message bodies of the table that the app's tests read too, each with
 * whether the app takes it. A body given as posted text is read as the app
 * reads what arrives.
 */
export function sharedIntentCases(): SharedIntentCase[] {
    const dir = process.env.TESSARY_FIXTURES!;
    const table = JSON.parse(readFileSync(join(dir, "intent-bodies.json"), "utf8")) as {
        cases: { name: string; body?: unknown; bodyText?: string; taken: boolean }[];
    };
    return table.cases.map((entry) => ({
        name: entry.name,
        body: entry.bodyText !== undefined ? JSON.parse(entry.bodyText) : expandRepeats(entry.body),
        taken: entry.taken,
    }));
}

/** A deep copy with some members replaced, for variations of a fixture. */
export function variant(doc: WebWorkspaceState, change: (copy: WebWorkspaceState) => void): WebWorkspaceState {
    const copy = structuredClone(doc);
    change(copy);
    return copy;
}

/**
 * The app serves generals' pages under its own tessary-page scheme. Chromium
 * does not know it and hands such addresses to the desktop as external links,
 * which runs a program on the machine and leaves the headless page ignoring
 * input. Frames asking for it get a blank page instead; the address they
 * asked for stays readable through their src property.
 */
export const STAND_IN_FOR_PAGE_SCHEME = () => {
    const source = Object.getOwnPropertyDescriptor(HTMLIFrameElement.prototype, "src")!;
    Object.defineProperty(HTMLIFrameElement.prototype, "src", {
        configurable: true,
        get(this: HTMLIFrameElement) {
            return this.dataset.schemeAddress ?? source.get!.call(this);
        },
        set(this: HTMLIFrameElement, value: string) {
            if (String(value).startsWith("tessary-page:")) {
                this.dataset.schemeAddress = String(value);
                source.set!.call(this, "about:blank");
            } else {
                source.set!.call(this, value);
            }
        },
    });
};

export interface Browser {
    context: BrowserContext;
    close(): Promise<void>;
}

export async function launch(): Promise<Browser> {
    const profile = mkdtempSync(join(tmpdir(), "tessary-chromium-"));
    const context = await chromium.launchPersistentContext(profile, {
        executablePath: "/usr/bin/chromium",
        headless: true,
        args: FLAGS,
        viewport: { width: 1120, height: 880 },
    });
    return {
        context,
        async close() {
            await context.close();
            rmSync(profile, { recursive: true, force: true });
        },
    };
}

/** Launches one browser for the calling test file before its tests, and closes it after them. */
export function withBrowser(launched: (browser: Browser) => void): void {
    let browser: Browser | undefined;
    before(async () => {
        browser = await launch();
        launched(browser);
    });
    after(async () => {
        await browser?.close();
    });
}

/**
 * One browser and one page for the calling test file, opened before its
 * tests. `prepare` runs on the page first; the bodies posted until then
 * ("ready" among them) are taken, so the tests see only their own.
 */
export function withSession(opened: (session: Session) => void, prepare?: (page: Page) => Promise<void>): void {
    let browser: Browser | undefined;
    before(async () => {
        browser = await launch();
        const session = await open(browser);
        await prepare?.(session.page);
        await session.posts();
        opened(session);
    });
    after(async () => {
        await browser?.close();
    });
}

export interface Session {
    page: Page;
    /** Delivers a document exactly as the app does; fails the test unless the page accepts it. */
    deliver(doc: WebWorkspaceState): Promise<void>;
    /** The bodies posted since the last call. */
    posts(): Promise<Body[]>;
    /** Every address the page asked for that is not one of its own files. */
    remote: string[];
    /** Console warnings and errors, and uncaught exceptions. */
    problems: string[];
}

export async function open(browser: Browser, size = { width: 1120, height: 880 }): Promise<Session> {
    const page = await browser.context.newPage();
    await page.setViewportSize(size);
    const remote: string[] = [];
    const problems: string[] = [];
    page.on("request", (request) => {
        if (!request.url().startsWith("file:")) remote.push(request.url());
    });
    page.on("console", (message) => {
        if (message.type() === "warning" || message.type() === "error") problems.push(message.text());
    });
    page.on("pageerror", (error) => problems.push(String(error)));
    await page.addInitScript(STAND_IN_FOR_PAGE_SCHEME);
    await page.addInitScript(() => {
        const posts: unknown[] = [];
        (window as unknown as { __posts: unknown[] }).__posts = posts;
        (window as unknown as { webkit: unknown }).webkit = {
            messageHandlers: {
                tessary: {
                    // WebKit hands the app a copy of the posted value.
                    postMessage: (body: unknown) => posts.push(JSON.parse(JSON.stringify(body))),
                },
            },
        };
    });
    await page.goto(pathToFileURL(join(webDir(), "index.html")).href);
    await page.waitForFunction(() => (window as unknown as { __posts: { type: string }[] }).__posts.some((body) => body.type === "ready"));
    return {
        page,
        remote,
        problems,
        async deliver(doc) {
            const accepted = await page.evaluate((state) => {
                if (typeof window.tessaryReceive !== "function") return false;
                window.tessaryReceive(state);
                return true;
            }, doc as unknown as Record<string, unknown>);
            if (accepted !== true) throw new Error("the page did not accept the document");
        },
        async posts() {
            return page.evaluate(() => (window as unknown as { __posts: Body[] }).__posts.splice(0));
        },
    };
}

declare global {
    interface Window {
        tessaryReceive?: (state: unknown) => void;
    }
}
