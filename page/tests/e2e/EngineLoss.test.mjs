// The engine killed outright: the page says the engine stopped and is being
// started again, the app starts a new engine, and the workspace comes back.

import assert from "node:assert/strict";
import { test } from "node:test";
import { eventually, pageText, textOf, waitForWorkspace, withApp } from "./harness.mjs";
import { busyWorkspace } from "./workspace.mjs";

// Keeps every text the error line and the connection line show, in order,
// so that a state the page passes through quickly is seen too.
const watchBanners = `
    window.seenTexts = [];
    const note = () => {
        for (const id of ["error", "connection", "disconnected"]) {
            const element = document.querySelector('[data-testid="' + id + '"]');
            const text = element ? id + ": " + element.innerText.trim() : null;
            if (text && window.seenTexts.at(-1) !== text && !window.seenTexts.includes(text)) window.seenTexts.push(text);
        }
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
    note();`;

test("a killed engine is shown, restarted, and its workspace comes back", async () => {
    await withApp("engine-killed", { workspace: (root) => busyWorkspace(root) }, async (app) => {
        const { driver } = app;
        await waitForWorkspace(app);
        const [first] = app.enginePids();
        assert.ok(first, "the engine's process id was recorded");
        await driver.executeScript(watchBanners);

        process.kill(first, "SIGKILL");

        await eventually("a second engine", () => app.enginePids().length === 2);
        await waitForWorkspace(app);
        await eventually("the error line to go", async () => (await textOf(app, "error")) === null);
        const seen = await driver.executeScript("return window.seenTexts");
        const said = (pattern, what) => assert.ok(seen.some((text) => pattern.test(text)), `${what}: ${JSON.stringify(seen)}`);
        said(/^error: The Tessary engine stopped\. Starting it again…/, "the page said the engine stopped");
        said(/^disconnected: Not connected to the Tessary engine\./, "the page showed the disconnection");
        said(/^connection: (Disconnected|Connecting…)/, "the connection line showed the loss");
        await eventually("the workspace again", async () =>
            (await pageText(app)).includes("Pick a retry policy for failed card payments"),
        );
        // The new engine answers the app's requests.
        const second = app.enginePids()[1];
        assert.notEqual(second, first);
        process.kill(second, 0);
    });
});
