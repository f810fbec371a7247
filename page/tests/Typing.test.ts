// Documents keep arriving while the user types into the pending action's
// prompt, some of them older than what is in the field. None of them may move
// focus, caret or selection, drop a character, or break a composition.

import assert from "node:assert/strict";
import { test } from "node:test";
import { fixture, open, variant, type Browser, withBrowser } from "./harness";

let browser: Browser;
withBrowser((launched) => (browser = launched));

const fieldState = () => {
    const field = document.querySelector<HTMLTextAreaElement>("[data-testid=prompt-field]")!;
    return {
        value: field.value,
        focused: document.activeElement === field,
        start: field.selectionStart,
        end: field.selectionEnd,
    };
};

test("typing, caret and selection survive stale and unrelated documents", async () => {
    const session = await open(browser);
    const page = session.page;
    const base = variant(fixture("error-pending"), (doc) => (doc.actionText = ""));
    await session.deliver(base);
    await page.getByTestId("prompt-field").pressSequentially("hello world");
    // Select "world" the way a user would, then let documents arrive: one with
    // the stale text the app held a moment ago, one that changes other fields.
    await page.evaluate(() => document.querySelector<HTMLTextAreaElement>("[data-testid=prompt-field]")!.setSelectionRange(6, 11));
    const stale = [
        variant(base, (doc) => (doc.actionText = "hel")),
        variant(base, (doc) => Object.assign(doc, { actionText: "hello", notice: "Started something", isBusy: true })),
        variant(base, (doc) => Object.assign(doc, { actionText: "", error: null, section: "Patterns" })),
    ];
    for (const doc of stale) {
        await session.deliver(doc);
        assert.deepEqual(await page.evaluate(fieldState), { value: "hello world", focused: true, start: 6, end: 11 });
    }
    // Typing over the selection goes on where the user left off.
    await page.keyboard.type("there");
    assert.equal((await page.evaluate(fieldState)).value, "hello there");
    await page.waitForTimeout(400);
    const posts = await session.posts();
    assert.deepEqual(posts.at(-1), { type: "actionText", text: "hello there" });
    assert.ok(posts.every((body) => body.type === "ready" || body.type === "actionText"));
    await page.close();
});

test("an input-method composition survives a document arriving mid-way", async () => {
    const session = await open(browser);
    const page = session.page;
    const base = variant(fixture("error-pending"), (doc) => (doc.actionText = ""));
    await session.deliver(base);
    await page.getByTestId("prompt-field").pressSequentially("Tokyo: ");
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Input.imeSetComposition", { text: "とうきょう", selectionStart: 5, selectionEnd: 5 });
    await session.deliver(variant(base, (doc) => Object.assign(doc, { actionText: "Tok", notice: "Update" })));
    const during = await page.evaluate(fieldState);
    assert.equal(during.value, "Tokyo: とうきょう");
    assert.equal(during.focused, true);
    await cdp.send("Input.insertText", { text: "東京" });
    assert.equal((await page.evaluate(fieldState)).value, "Tokyo: 東京");
    await page.waitForTimeout(400);
    assert.deepEqual((await session.posts()).at(-1), { type: "actionText", text: "Tokyo: 東京" });
    await page.close();
});

test("a new pending action starts from the app's text; the same one keeps the user's", async () => {
    const session = await open(browser);
    const page = session.page;
    await session.deliver(fixture("error-pending"));
    const field = page.getByTestId("prompt-field");
    assert.equal(await field.inputValue(), "Ship the hotfix first");
    await field.press("End");
    await page.keyboard.type("!");
    await session.deliver(fixture("error-pending"));
    assert.equal(await field.inputValue(), "Ship the hotfix first!");
    await session.deliver(
        variant(fixture("error-pending"), (doc) => {
            doc.pendingAction = { id: "ws:other", kind: "ask", label: "Ask another", requiresText: true };
            doc.actionText = "";
        }),
    );
    assert.equal(await field.inputValue(), "");
    await page.close();
});
