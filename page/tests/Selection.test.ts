// A clicked row shows selected at once, before the app's document confirms
// it; the app's documents stay the truth.

import assert from "node:assert/strict";
import { test } from "node:test";
import type { WebWorkspaceState } from "../src/state/document";
import { GIVE_WAY_MS } from "../src/state/selectAhead";
import { fixture, open, variant, type Browser, type Session, withBrowser } from "./harness";

let browser: Browser;
withBrowser((launched) => (browser = launched));

// In the busy workspace the question is selected; the docs item is another row.
const QUESTION = "human:migrate";
const DOCS = "agent:docs";
const REVIEW = "human:review";

function selecting(id: string | null): WebWorkspaceState {
    return variant(fixture("busy"), (doc) => void (doc.selectedID = id));
}

async function selectedRows(session: Session): Promise<string[]> {
    return session.page.evaluate(() =>
        Array.from(document.querySelectorAll<HTMLElement>('[data-row][aria-selected="true"]')).map(
            (row) => row.dataset.testid!,
        ),
    );
}

async function detailTitle(session: Session): Promise<string | null> {
    return session.page.getByTestId("item-detail").getAttribute("aria-label");
}

test("a clicked row and its item show at once, before the app answers", async () => {
    const session = await open(browser);
    await session.deliver(selecting(QUESTION));
    await session.posts();
    await session.page.getByTestId(`item:${DOCS}`).click();
    assert.deepEqual(await session.posts(), [{ type: "select", id: DOCS }]);
    assert.deepEqual(await selectedRows(session), [`item:${DOCS}`]);
    assert.equal(await detailTitle(session), "Update the API docs");
    await session.page.close();
});

test("documents decide the selection, except those sent before the click", async () => {
    type Step = ["click", string] | ["deliver", string | null] | ["wait"];
    const cases: { name: string; steps: Step[]; shown: string }[] = [
        {
            name: "a document sent before the click leaves the clicked row",
            steps: [["click", DOCS], ["deliver", QUESTION]],
            shown: DOCS,
        },
        {
            name: "the confirming document keeps it, and the next one rules again",
            steps: [["click", DOCS], ["deliver", DOCS], ["deliver", QUESTION]],
            shown: QUESTION,
        },
        {
            name: "a selection the app chose otherwise shows at once",
            steps: [["click", DOCS], ["deliver", REVIEW]],
            shown: REVIEW,
        },
        {
            name: "two quick clicks: a document with the first does not undo the second",
            steps: [["click", DOCS], ["click", REVIEW], ["deliver", DOCS]],
            shown: REVIEW,
        },
        {
            name: "without any answer the app's own selection comes back",
            steps: [["click", DOCS], ["wait"]],
            shown: QUESTION,
        },
    ];
    for (const { name, steps, shown } of cases) {
        const session = await open(browser);
        await session.deliver(selecting(QUESTION));
        for (const step of steps) {
            if (step[0] === "click") await session.page.getByTestId(`item:${step[1]}`).click();
            else if (step[0] === "deliver") await session.deliver(selecting(step[1]));
            else await session.page.waitForTimeout(GIVE_WAY_MS + 500);
        }
        assert.deepEqual(await selectedRows(session), [`item:${shown}`], name);
        await session.page.close();
    }
});

test("a general chosen in its list shows at once", async () => {
    const session = await open(browser);
    const generals = variant(selecting(null), (doc) => {
        doc.section = "Generals";
        const first = doc.snapshot!.agents[0]!;
        doc.snapshot!.agents.push({ ...structuredClone(first), id: "general:ops", title: "Operations" });
    });
    await session.deliver(generals);
    const rows = session.page.locator('[data-testid^="general:"]');
    assert.equal(await rows.count(), 2);
    const second = rows.nth(1);
    await second.click();
    assert.equal(await second.getAttribute("aria-selected"), "true");
    assert.equal(await rows.nth(0).getAttribute("aria-selected"), "false");
    await session.page.close();
});
