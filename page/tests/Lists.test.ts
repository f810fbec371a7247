// Long item lists draw only the rows near what is visible. Nothing may be lost
// by that: every row can be reached by scrolling and by the arrow keys, the
// selection is brought into view, focus stays on its row, and a document that
// changes what a row or the selected item shows is drawn.

import assert from "node:assert/strict";
import { test } from "node:test";
import type { Page } from "playwright-core";
import type { DesktopItem, WebWorkspaceState } from "../src/state/document";
import { fixture, variant, type Session, withSession } from "./harness";

const COUNT = 300;

/** The busy workspace with 300 agent items, each with a thread of its own. */
function crowded(change: (doc: WebWorkspaceState) => void = () => {}): WebWorkspaceState {
    return variant(fixture("busy"), (doc) => {
        const model = doc.snapshot!.agents[1]!;
        doc.snapshot!.agents = Array.from({ length: COUNT }, (_, index): DesktopItem => {
            const id = `agent:${index}`;
            return {
                ...structuredClone(model),
                id,
                title: `Agent item ${index}`,
                insight: {
                    itemId: id,
                    activity: `Step ${index}`,
                    updatedAt: "2025-03-03T17:00:00Z",
                    thread: [{ id: "m1", kind: "message", role: "agent", text: `Thread of item ${index}` }],
                },
            };
        });
        doc.selectedID = "agent:0";
        change(doc);
    });
}

let session: Session;
let page: Page;
withSession((opened) => {
    session = opened;
    page = opened.page;
});

/**
 * Waits for the frames and the work the page does after a document: the
 * selected item's detail is drawn a frame, a task and another frame after its
 * row, so a test that went on sooner could meet that drawing halfway.
 */
const settle = () =>
    page.evaluate(
        () =>
            new Promise((done) => {
                const frameThenTask = (then: () => void) => requestAnimationFrame(() => setTimeout(then, 0));
                frameThenTask(() => frameThenTask(() => frameThenTask(() => done(undefined))));
            }),
    );

/** Whether the row of `id` (or the control with `testid`) is drawn and wholly inside the visible part of its pane. */
function inView(id: string, testid = `item:${id}`) {
    return page.evaluate((testid) => {
        const row = document.querySelector<HTMLElement>(`[data-testid="${testid}"]`);
        const pane = row?.closest<HTMLElement>(".scroll");
        if (!row || !pane) return false;
        const box = row.getBoundingClientRect();
        const view = pane.getBoundingClientRect();
        return box.top >= view.top - 0.5 && box.bottom <= view.bottom + 0.5;
    }, testid);
}

const agentsPane = () => page.getByTestId("group:agents").locator("xpath=ancestor::div[contains(@class,'scroll')][1]");

test("a long list draws a part of its rows, and scrolling reaches the last one", async () => {
    await session.deliver(crowded());
    await settle();
    const drawn = await page.getByTestId("group:agents").locator("[data-row]").count();
    assert.ok(drawn > 0 && drawn < COUNT, `${drawn} rows drawn`);
    await agentsPane().evaluate((pane) => (pane.scrollTop = pane.scrollHeight));
    await settle();
    assert.ok(await inView(`agent:${COUNT - 1}`));
    await page.getByTestId(`item:agent:${COUNT - 1}`).click();
    assert.deepEqual(await session.posts(), [{ type: "select", id: `agent:${COUNT - 1}` }]);
});

test("the arrow keys reach an item far down, selecting and showing each on the way", async () => {
    await session.deliver(crowded());
    await agentsPane().evaluate((pane) => (pane.scrollTop = 0));
    await settle();
    await page.getByTestId("item:agent:0").focus();
    const steps = 120;
    for (let step = 0; step < steps; step++) await page.keyboard.press("ArrowDown");
    const target = `agent:${steps}`;
    const focused = await page.evaluate(() => (document.activeElement as HTMLElement | null)?.dataset.testid);
    assert.equal(focused, `item:${target}`);
    assert.ok(await inView(target));
    const posts = await session.posts();
    assert.equal(posts.length, steps);
    assert.deepEqual(posts.at(-1), { type: "select", id: target });
    // The app answers with the selection; the row keeps focus and stays in view.
    await session.deliver(crowded((doc) => (doc.selectedID = target)));
    await settle();
    assert.equal(await page.getByTestId(`item:${target}`).getAttribute("aria-selected"), "true");
    assert.equal(await page.evaluate(() => (document.activeElement as HTMLElement | null)?.dataset.testid), `item:${target}`);
    assert.equal(await page.getByTestId("item-detail").getByRole("heading", { level: 2 }).textContent(), `Agent item ${steps}`);
    // Up goes back one.
    await page.keyboard.press("ArrowUp");
    assert.deepEqual(await session.posts(), [{ type: "select", id: `agent:${steps - 1}` }]);
});

test("a selection made elsewhere is scrolled into view, and only when it changes", async () => {
    await session.deliver(crowded());
    await agentsPane().evaluate((pane) => (pane.scrollTop = 0));
    await settle();
    await session.deliver(crowded((doc) => (doc.selectedID = "agent:250")));
    await settle();
    assert.ok(await inView("agent:250"));
    // The user scrolls away; the next document with the same selection leaves the pane there.
    await agentsPane().evaluate((pane) => (pane.scrollTop = 0));
    await settle();
    await session.deliver(crowded((doc) => Object.assign(doc, { selectedID: "agent:250", notice: "Something else" })));
    await settle();
    assert.equal(await agentsPane().evaluate((pane) => pane.scrollTop), 0);
    assert.ok(await inView("agent:0"));
});

test("focus stays on its row when the row is scrolled away and documents arrive", async () => {
    await session.deliver(crowded());
    await agentsPane().evaluate((pane) => (pane.scrollTop = 0));
    await settle();
    await page.getByTestId("item:agent:2").focus();
    await agentsPane().evaluate((pane) => (pane.scrollTop = pane.scrollHeight));
    await settle();
    await session.deliver(crowded((doc) => (doc.notice = "Another document")));
    await settle();
    assert.equal(await page.evaluate(() => (document.activeElement as HTMLElement | null)?.dataset.testid), "item:agent:2");
    // The arrow keys go on from the focused row, wherever the pane is.
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.evaluate(() => (document.activeElement as HTMLElement | null)?.dataset.testid), "item:agent:3");
    assert.ok(await inView("agent:3"));
    assert.deepEqual(await session.posts(), [{ type: "select", id: "agent:3" }]);
    // The app answers with the selection, as it does for every select; until
    // then the page shows the row selected ahead of the app's documents.
    await session.deliver(crowded((doc) => (doc.selectedID = "agent:3")));
});

test("a document that changes what a row or the selected item shows is drawn", async () => {
    await session.deliver(crowded());
    await agentsPane().evaluate((pane) => (pane.scrollTop = 0));
    await settle();
    const row = (id: string) => page.getByTestId(`item:${id}`);
    const detail = page.getByTestId("item-detail");
    const cases: [string, (doc: WebWorkspaceState) => void, () => Promise<void>][] = [
        ["a row's title", (doc) => (doc.snapshot!.agents[3]!.title = "Renamed"), async () => {
            assert.equal(await row("agent:3").locator(".row-title").textContent(), "Renamed");
        }],
        ["a row's activity", (doc) => (doc.snapshot!.agents[4]!.insight.activity = "Compiling"), async () => {
            assert.ok((await row("agent:4").locator(".row-meta").textContent())!.includes("Compiling"));
        }],
        ["a row's question", (doc) => (doc.snapshot!.agents[5]!.ask = { kind: "choice", question: "Now?", options: [] }), async () => {
            assert.equal(await row("agent:5").locator(".row-ask").count(), 1);
        }],
        ["the selected item's thread", (doc) => (doc.snapshot!.agents[0]!.insight.thread[0]!.text = "A new word"), async () => {
            assert.ok(await detail.getByText("A new word").isVisible());
        }],
        ["the selected item's actions", (doc) => (doc.snapshot!.agents[0]!.actions = [{ id: "agent:0:stop", label: "Stop", kind: "stop" }]), async () => {
            assert.ok(await detail.getByTestId("action:agent:0:stop").isVisible());
        }],
    ];
    // Each change alone, after a document without it has been drawn.
    for (const [name, change, check] of cases) {
        await session.deliver(crowded());
        await session.deliver(crowded(change));
        await check().catch((error: Error) => assert.fail(`${name}: ${error.message}`));
    }
    // And back when the document goes back.
    await session.deliver(crowded());
    assert.equal(await row("agent:3").locator(".row-title").textContent(), "Agent item 3");
    assert.equal(await row("agent:5").locator(".row-ask").count(), 0);
    assert.equal(await detail.getByText("A new word").count(), 0);
});

test("a long list of generals shows the chosen one and moves with the arrow keys", async () => {
    const generals = (selectedID: string) =>
        crowded((doc) => {
            doc.section = "Generals";
            doc.selectedID = selectedID;
            doc.snapshot!.agents = doc.snapshot!.agents.map((item, index) => ({ ...item, id: `general:g${index}`, kind: "general" }));
        });
    await session.deliver(generals("general:g200"));
    await settle();
    const chosen = page.getByTestId("general:general:g200");
    assert.equal(await chosen.getAttribute("aria-selected"), "true");
    assert.ok(await inView("general:g200", "general:general:g200"));
    assert.equal(await page.getByTestId("general-detail").getByRole("heading", { level: 2 }).textContent(), "Agent item 200");
    await chosen.focus();
    await page.keyboard.press("ArrowDown");
    assert.deepEqual(await session.posts(), [{ type: "select", id: "general:g201" }]);
});

test("typing in the prompt survives documents that move the selection through a long list", async () => {
    const pending = fixture("error-pending").pendingAction;
    const typing = (selectedID: string) =>
        crowded((doc) => Object.assign(doc, { pendingAction: pending, actionText: "", selectedID }));
    await session.deliver(typing("agent:0"));
    const field = page.getByTestId("prompt-field");
    await field.pressSequentially("hello world");
    await field.evaluate((element: HTMLTextAreaElement) => element.setSelectionRange(6, 11));
    for (const selectedID of ["agent:250", "agent:10", "agent:299"]) {
        await session.deliver(typing(selectedID));
        await settle();
        assert.ok(await inView(selectedID), selectedID);
        const state = await field.evaluate((element: HTMLTextAreaElement) => ({
            value: element.value,
            focused: document.activeElement === element,
            start: element.selectionStart,
            end: element.selectionEnd,
        }));
        assert.deepEqual(state, { value: "hello world", focused: true, start: 6, end: 11 }, selectedID);
    }
    await session.posts();
});

test("Home, End, Page Down and Page Up move through the whole list, drawn or not", async () => {
    await session.deliver(crowded());
    await agentsPane().evaluate((pane) => (pane.scrollTop = 0));
    await settle();
    await page.getByTestId("item:agent:0").focus();
    const focusedRow = () => page.evaluate(() => (document.activeElement as HTMLElement | null)?.dataset.testid);
    const steps: [string, (index: number) => boolean][] = [
        ["End", (index) => index === COUNT - 1],
        ["Home", (index) => index === 0],
        // A page is what the pane shows, less a row: more than one row and fewer than all.
        ["PageDown", (index) => index > 1 && index < COUNT - 1],
        ["PageUp", (index) => index === 0],
    ];
    for (const [key, expected] of steps) {
        await page.keyboard.press(key);
        await settle();
        const testid = (await focusedRow()) ?? "";
        const index = Number(testid.replace("item:agent:", ""));
        assert.ok(expected(index), `${key} reached ${testid}`);
        assert.ok(await inView(`agent:${index}`), `${key}: ${testid} in view`);
        assert.deepEqual(await session.posts(), [{ type: "select", id: `agent:${index}` }], key);
        // The app answers with the selection.
        await session.deliver(crowded((doc) => (doc.selectedID = `agent:${index}`)));
    }
});

test("a list is one Tab stop: the selected row, drawn even when it was scrolled away", async () => {
    await session.deliver(crowded((doc) => (doc.selectedID = "agent:250")));
    await settle();
    await agentsPane().evaluate((pane) => (pane.scrollTop = 0));
    await settle();
    const agents = page.getByRole("listbox", { name: "Agents" });
    assert.equal(await agents.locator("[tabindex='0']").count(), 1);
    // The divider above the list comes just before it in the Tab order.
    await page.getByTestId("splitter:human").focus();
    await page.keyboard.press("Tab");
    const focused = () =>
        page.evaluate(() => {
            const element = document.activeElement as HTMLElement;
            return {
                testid: element.dataset.testid,
                role: element.getAttribute("role"),
                selected: element.getAttribute("aria-selected"),
                place: `${element.getAttribute("aria-posinset")} of ${element.getAttribute("aria-setsize")}`,
            };
        });
    assert.deepEqual(await focused(), { testid: "item:agent:250", role: "option", selected: "true", place: "251 of 300" });
    // The next stop is past the list, and back again is the same row.
    await page.keyboard.press("Tab");
    assert.equal(await agents.evaluate((list) => list.contains(document.activeElement)), false);
    await page.keyboard.press("Shift+Tab");
    assert.equal((await focused()).testid, "item:agent:250");
    assert.deepEqual(await session.posts(), []);
});

test("rows of other projects move focus with the arrow keys and open only when pressed", async () => {
    const doc = variant(fixture("all-projects"), (copy) => {
        copy.snapshot!.waiting!.push(
            { id: "human:archive:old", title: "Archive the old posts", projectRoot: "/home/ada/archive", projectName: "archive" },
            { id: "human:gone:x", title: "From a project no longer listed", projectRoot: "/home/ada/gone", projectName: "gone" },
        );
    });
    await session.deliver(doc);
    await session.posts();
    const focusedRow = () => page.evaluate(() => (document.activeElement as HTMLElement | null)?.dataset.testid);
    await page.getByTestId("waiting:human:shop:migrate").focus();
    await page.keyboard.press("ArrowDown");
    assert.equal(await focusedRow(), "waiting:human:archive:old");
    // A row whose project cannot be opened is still reached, and pressing it does nothing.
    await page.keyboard.press("End");
    assert.equal(await focusedRow(), "waiting:human:gone:x");
    assert.equal(await page.getByTestId("waiting:human:gone:x").getAttribute("aria-disabled"), "true");
    await page.keyboard.press("Enter");
    assert.deepEqual(await session.posts(), []);
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Enter");
    assert.deepEqual(await session.posts(), [{ type: "openProject", root: "/home/ada/archive" }]);
});
