// Every control on every fixture, pressed once: each body it posts must be
// one the app takes, and the controls together must reach the intents the
// page offers. A control wired to a malformed body shows up here, where the
// app itself would drop it without a word.

import assert from "node:assert/strict";
import { test } from "node:test";
import { isValidIntent } from "../src/intents/rules";
import { SECTIONS } from "../src/state/document";
import { fixture, open, variant, type Body, type Browser, withBrowser } from "./harness";

let browser: Browser;
withBrowser((launched) => (browser = launched));

const DOCUMENTS = () => [
    ...["empty", "busy", "error-pending", "all-projects", "settings-update"].map(fixture),
    // An update on offer that is not ready yet, which the updater shows.
    variant(fixture("settings-update"), (doc) => (doc.availableUpdate = { version: "1.5.0", isReadyToInstall: false })),
    // A portable bundle at its first start, offering its menu entry.
    variant(fixture("settings-update"), (doc) => {
        doc.settings!.mac.menuEntry = "off";
        doc.settings!.mac.menuEntryOffer = true;
    }),
];

test("every control posts only bodies the app takes", async () => {
    const session = await open(browser);
    const page = session.page;
    const seen: Body[] = [];
    for (const base of DOCUMENTS()) {
        for (const section of SECTIONS) {
            const doc = variant(base, (copy) => (copy.section = section));
            await session.deliver(doc);
            // Pressed inside the page, where it takes milliseconds. Controls can
            // open more controls (a token field, a tab), so keep pressing the
            // ones not pressed yet until none are left. After each press the
            // same document arrives again, so the next control is pressed in
            // the state the app would show.
            await page.evaluate(async (state) => {
                const pressed = new Set<string>();
                for (let round = 0; round < 4; round++) {
                    let fresh = 0;
                    for (const control of Array.from(document.querySelectorAll<HTMLElement>("button:not([disabled]), [role=separator]"))) {
                        const key = control.outerHTML.slice(0, 200);
                        if (!control.isConnected || pressed.has(key)) continue;
                        pressed.add(key);
                        fresh += 1;
                        if (control.getAttribute("role") === "separator") {
                            control.focus();
                            for (const key of ["ArrowLeft", "ArrowUp"]) {
                                control.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
                            }
                        } else {
                            control.click();
                        }
                        await new Promise((resolve) => setTimeout(resolve, 0));
                        window.tessaryReceive!(state);
                    }
                    if (fresh === 0) break;
                }
            }, doc as never);
            await page.waitForTimeout(300);
            seen.push(...(await session.posts()));
        }
    }
    const refused = seen.filter((body) => !isValidIntent(body));
    assert.deepEqual(refused, []);
    assert.deepEqual(
        session.problems.filter((text) => text.includes("did not send")),
        [],
        "the page refused a body of its own",
    );
    const types = new Set(seen.map((body) => body.type));
    const offered = [
        "ready", "select", "section", "action", "cancelAction", "submitAction", "actionText", "openProject",
        "closeProject", "openRepository", "openWindow", "openURL", "openPage", "openDoctrine", "workspaceSize",
        "logsSeen", "setupVisibility", "reconnect", "refresh", "dismissError", "dismissNotice", "installUpdate",
        "showUpdate", "checkForUpdates", "automaticUpdates", "telemetry", "launchAtLogin", "notifications",
        "menuBar", "dock", "appearance", "openSystemSettings", "menuEntry", "dismissMenuEntryOffer",
    ];
    const missing = offered.filter((type) => !types.has(type));
    // The prompt's text intents come from typing, which Typing.test.ts covers.
    assert.deepEqual(missing.filter((type) => type !== "actionText"), []);
    await page.close();
});
