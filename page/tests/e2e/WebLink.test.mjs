// Web addresses go to the desktop's browser, here a handler that records
// them, and the page stays where it was: a link the page shows, and an
// address an action of the engine returns.

import assert from "node:assert/strict";
import { test } from "node:test";
import { By } from "selenium-webdriver";
import { click, eventually, waitForText, waitForWorkspace, withApp } from "./harness.mjs";
import { busyWorkspace, GUIDE_URL, REVIEW } from "./workspace.mjs";

const cases = [
    {
        name: "a pull request's link",
        address: REVIEW.prUrl,
        async follow(app) {
            await click(app, `item:${REVIEW.id}`);
            const link = await app.driver.wait(
                async () => (await app.driver.findElements(By.xpath(`//button[normalize-space()="${REVIEW.prUrl}"]`)))[0],
                30_000,
            );
            await link.click();
        },
    },
    {
        name: "an action's address",
        address: GUIDE_URL,
        async follow(app) {
            await click(app, "action:guide");
        },
    },
];

test("web addresses open in the browser and the page stays", async () => {
    await withApp("web-link", { workspace: (root) => busyWorkspace(root) }, async (app) => {
        const { driver } = app;
        await waitForWorkspace(app);
        const pageAddress = await driver.getCurrentUrl();
        // The page comes from the app's own scheme, which reads only its Web folder.
        assert.equal(pageAddress, "tessary-app://workspace/index.html");
        for (const { name, address, follow } of cases) {
            const before = app.openedAddresses().length;
            await follow(app);
            const opened = await eventually(`${name} to reach the browser`, () => {
                const now = app.openedAddresses();
                return now.length > before && now.slice(before);
            });
            assert.deepEqual(opened, [address], name);
            assert.equal(await driver.getCurrentUrl(), pageAddress, `${name}: the page stays`);
            await waitForText(app, "section-title", "Work");
            await waitForText(app, "connection", /^Read /);
        }
    });
});
