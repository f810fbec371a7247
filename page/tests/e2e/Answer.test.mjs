// Answering a question with one of its options runs the item's answer action
// in the engine with that option.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, eventually, waitForText, waitForWorkspace, withApp } from "./harness.mjs";
import { busyWorkspace } from "./workspace.mjs";

const QUESTION = "ask:checkout:retry-policy";

test("an option's answer reaches the engine", async () => {
    await withApp("answer-option", { workspace: (root) => busyWorkspace(root) }, async (app) => {
        await waitForWorkspace(app);
        await click(app, `item:${QUESTION}`);
        await waitForText(app, "ask", "How many attempts should a declined payment get");
        assert.equal(app.requests().filter((line) => line.method === "action").length, 0, "nothing run yet");
        // "One attempt, no retries" carries the argument the engine reads.
        await click(app, "option:0");
        const answers = await eventually("the answer to reach the engine", () => {
            const found = app.requests().filter((line) => line.method === "action" && line.actionId === `${QUESTION}:answer`);
            return found.length > 0 && found;
        });
        assert.deepEqual(
            answers.map((line) => line.text),
            ["retries=0"],
        );
        await waitForText(app, "notice", "Answer: done.");
    });
});
