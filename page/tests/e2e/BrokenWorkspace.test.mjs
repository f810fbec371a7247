// A workspace file the engine cannot use shows a clear error naming what is
// wrong; fixing the file brings the workspace back without a restart.

import { test } from "node:test";
import { eventually, pageText, textOf, waitForText, withApp, writeWorkspace } from "./harness.mjs";
import { busyWorkspace } from "./workspace.mjs";

const broken = [
    { name: "not JSON", text: '{"snapshot": {"humans": [', says: /could not use the workspace file .*workspace\.json: it is not valid JSON/ },
    { name: "a rule broken", text: JSON.stringify({ snapshot: { humans: [{ id: "x" }] } }), says: /snapshot\.humans\[0\]\.title: missing/ },
];

test("a broken workspace file is reported, and fixing it brings the workspace back", async () => {
    let good;
    await withApp(
        "broken-workspace",
        {
            workspace: (root) => {
                good = busyWorkspace(root);
                return broken[0].text;
            },
        },
        async (app) => {
            for (const [index, { name, text, says }] of broken.entries()) {
                // The first starts broken; the second breaks while the app runs.
                if (index > 0) writeWorkspace(app.folder, text);
                await waitForText(app, "error", says, 30_000).catch(async (error) => {
                    throw new Error(`${name}: ${error.message}; the page shows: ${await pageText(app)}`);
                });
                writeWorkspace(app.folder, good);
                await eventually(`${name}: the workspace back`, async () =>
                    (await pageText(app)).includes("Pick a retry policy for failed card payments"),
                );
                await eventually(`${name}: the error gone`, async () => (await textOf(app, "error")) === null);
            }
        },
    );
});
