// An action that asks for text: what the user types survives documents that
// arrive meanwhile, and sending runs the action in the engine, whose next
// snapshots show its job starting and finishing.

import assert from "node:assert/strict";
import { test } from "node:test";
import { Key } from "selenium-webdriver";
import { click, eventually, find, waitForText, waitForWorkspace, withApp, writeWorkspace } from "./harness.mjs";
import { busyWorkspace, SCOUT } from "./workspace.mjs";

const fieldState = `
    const field = document.querySelector('[data-testid="prompt-field"]');
    return { value: field.value, focused: document.activeElement === field,
             start: field.selectionStart, end: field.selectionEnd };`;

test("typing survives arriving documents, and sending runs the job to its end", async () => {
    let workspace;
    await withApp(
        "prompt-typing",
        { workspace: (root) => (workspace = busyWorkspace(root, { jobSeconds: 3 })) },
        async (app) => {
            const { driver } = app;
            await waitForWorkspace(app);
            await click(app, `action:${SCOUT.id}`);
            await find(app, "prompt-field");
            await eventually("the prompt to take the focus", async () => (await driver.executeScript(fieldState)).focused);

            // The engine's next snapshot renames the folder; the page shows
            // the new name once that document arrived.
            let renames = 0;
            const documentArrives = async () => {
                workspace.snapshot.repo.name = `Ledger ${++renames}`;
                writeWorkspace(app.folder, workspace);
                await eventually(`the document naming Ledger ${renames}`, async () =>
                    driver.executeScript(
                        "return document.querySelector('.folder-name').innerText === arguments[0]",
                        `Ledger ${renames}`,
                    ),
                );
            };

            await driver.actions().sendKeys("hello w").perform();
            await documentArrives();
            await driver.actions().sendKeys("orld").perform();
            await documentArrives();
            assert.deepEqual(await driver.executeScript(fieldState), {
                value: "hello world",
                focused: true,
                start: 11,
                end: 11,
            });

            // Select "world" from the keyboard; the selection outlives the
            // next document too.
            const select = driver.actions().keyDown(Key.SHIFT);
            for (let step = 0; step < 5; step++) select.sendKeys(Key.ARROW_LEFT);
            await select.keyUp(Key.SHIFT).perform();
            await documentArrives();
            assert.deepEqual(await driver.executeScript(fieldState), {
                value: "hello world",
                focused: true,
                start: 6,
                end: 11,
            });

            await driver.actions().sendKeys("there").perform();
            assert.equal((await driver.executeScript(fieldState)).value, "hello there");
            await driver.actions().sendKeys(Key.ENTER).perform();

            await eventually("the action to reach the engine", () =>
                app
                    .requests()
                    .some((line) => line.method === "action" && line.actionId === SCOUT.id && line.text === "hello there"),
            );
            await waitForText(app, "notice", `Started ${SCOUT.title}`);
            await waitForText(app, "notice", `Finished: ${SCOUT.title}`);
        },
    );
});
