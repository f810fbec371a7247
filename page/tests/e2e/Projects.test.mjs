// Projects: the all-projects view and back, and closing the project on view,
// each through the engine.

import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { byTestId, click, eventually, pageText, waitForWorkspace, withApp, writeWorkspace } from "./harness.mjs";
import { busyWorkspace } from "./workspace.mjs";

const folderName = (app) => app.driver.executeScript("return document.querySelector('.folder-name').innerText");

test("all projects and back, then closing the project on view", async () => {
    let other;
    // A second folder the engine already knows, with a workspace of its own.
    const prepare = ({ root, engineHome }) => {
        other = join(root, "other");
        mkdirSync(other);
        writeWorkspace(other, {
            snapshot: {
                repo: { name: "Harbor" },
                notes: [],
                humans: [
                    {
                        id: "note:harbor",
                        title: "Harbor's own note",
                        status: "Note",
                        kind: "note",
                        psw: { problem: "", solution: "", watch: "" },
                        details: [],
                        actions: [],
                        insight: { itemId: "note:harbor", activity: "", thread: [] },
                    },
                ],
            },
        });
        writeFileSync(
            join(engineHome, "projects.json"),
            JSON.stringify({
                version: 1,
                projects: [{ root: other, name: "other", open: true, addedAt: "2025-05-01T09:30:00Z", raised: true }],
            }),
        );
    };
    await withApp("projects", { workspace: (root) => busyWorkspace(root), prepare }, async (app) => {
        const { driver } = app;
        await waitForWorkspace(app);
        await eventually("the folder's workspace", async () => (await folderName(app)) === "Ledger");
        await driver.wait(async () => (await driver.findElements(byTestId(`project:${other}`))).length > 0, 30_000);

        await click(app, "project:all");
        await eventually("the all-projects view", async () => (await folderName(app)) === "All projects");
        // Items of both projects, each from its own workspace.
        await eventually("both projects' items", async () => {
            const text = await pageText(app);
            return text.includes("Pick a retry policy for failed card payments") && text.includes("Harbor's own note");
        });

        await click(app, `project:${app.folder}`);
        await eventually("the folder again", async () => (await folderName(app)) === "Ledger");

        await click(app, `close:${app.folder}`);
        // Closing the project on view moves to the next open one.
        await eventually("the other project", async () => (await folderName(app)) === "Harbor");
        await eventually("the closed project without its close button", async () =>
            (await driver.findElements(byTestId(`close:${app.folder}`))).length === 0,
        );

        const requests = app.requests().filter((line) => line.method === "openProject" || line.method === "closeProject");
        assert.deepEqual(
            requests.map(({ method, repo }) => [method, repo]),
            [
                ["openProject", "all"],
                ["openProject", app.folder],
                ["closeProject", app.folder],
            ],
        );
    });
});
