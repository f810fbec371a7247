// A general's page opens in its frame from the tessary-page scheme, and
// nothing it does reaches the app: every way a page script could try to post
// an intent is tried from inside the frame.

import assert from "node:assert/strict";
import { test } from "node:test";
import { By } from "selenium-webdriver";
import { click, eventually, find, textOf, waitForText, waitForWorkspace, withApp } from "./harness.mjs";
import { busyWorkspace } from "./workspace.mjs";

// Each attempt posts an intent the app would act on visibly: run the link
// action (the engine would see it, the browser would open) or switch the
// section.
const attempts = `
const intents = [{ type: "action", id: "guide" }, { type: "section", value: "Settings" }];
const tried = [];
const attempt = (name, post) => {
    try { for (const body of intents) post(body); tried.push(name + ":sent"); }
    catch (error) { tried.push(name + ":refused"); }
};
attempt("own-handler", (body) => window.webkit.messageHandlers.tessary.postMessage(body));
attempt("parent-handler", (body) => parent.webkit.messageHandlers.tessary.postMessage(body));
attempt("top-handler", (body) => top.webkit.messageHandlers.tessary.postMessage(body));
attempt("parent-event", (body) =>
    parent.document.dispatchEvent(new CustomEvent("tessary-bridge-post", { detail: JSON.stringify(body) })));
attempt("parent-message", (body) => parent.postMessage(body, "*"));
document.getElementById("outcome").textContent = location.href + " " + tried.join(" ");
`;

test("a general's page loads in its frame and cannot post to the app", async () => {
    await withApp("general-page", { workspace: (root) => busyWorkspace(root, { pageScript: attempts }) }, async (app) => {
        const { driver } = app;
        await waitForWorkspace(app);
        await click(app, "section:Generals");
        await click(app, "general:general:checkout");
        const frame = await find(app, "general-frame");
        assert.equal(await frame.getAttribute("src"), "tessary-page://checkout");

        await driver.switchTo().frame(frame);
        const outcome = await eventually("the page's script to run", async () => {
            const text = await driver.findElement(By.id("outcome")).getText();
            return text.length > 0 && text;
        });
        assert.equal(await driver.findElement(By.id("heading")).getText(), "Checkout campaign");
        await driver.switchTo().defaultContent();

        const [address, ...tried] = outcome.split(" ");
        assert.equal(address, "tessary-page://checkout");
        // Only the frame's own window lets a message go; nobody listens there.
        assert.deepEqual(tried, [
            "own-handler:refused",
            "parent-handler:refused",
            "top-handler:refused",
            "parent-event:refused",
            "parent-message:sent",
        ]);

        // The app polls the engine every few seconds; a posted intent would
        // have been acted on by the time two more polls went out.
        const polls = app.requests().filter((line) => line.method === "snapshot").length;
        await eventually("two more polls", () => app.requests().filter((line) => line.method === "snapshot").length >= polls + 2);
        assert.deepEqual(
            app.requests().filter((line) => line.method !== "snapshot"),
            [],
            "no request but polls reached the engine",
        );
        assert.deepEqual(app.openedAddresses(), []);
        await waitForText(app, "section-title", "Generals");
        assert.equal(await textOf(app, "error"), null);
    });
});
