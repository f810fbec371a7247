// Texts of any length: a title of megabytes and words longer than any column
// are drawn cut and wrapped, the rest can be shown, and nothing runs out of
// its column.

import assert from "node:assert/strict";
import { test } from "node:test";
import type { Page } from "playwright-core";
import type { WebWorkspaceState } from "../src/state/document";
import { clip } from "../src/ui/LongText";
import { fixture, variant, type Session, withSession } from "./harness";

let session: Session;
let page: Page;
withSession((opened) => {
    session = opened;
    page = opened.page;
});

const WORDS = "the payment retry queue drops a card after one failed try ";
const TITLE = WORDS.repeat(Math.ceil(3_000_000 / WORDS.length)).slice(0, 3_000_000);
const UNBROKEN = "x".repeat(150_000);
const WORD = "y".repeat(600);

// The busy workspace with its selected item's texts made huge or unbroken.
function longTexts(): WebWorkspaceState {
    return variant(fixture("busy"), (doc) => {
        const item = doc.snapshot!.humans[0]!;
        assert.equal(item.id, doc.selectedID);
        item.title = TITLE;
        item.psw = { problem: UNBROKEN, solution: WORD, watch: `${WORD} then ${WORD}` };
        item.ask!.question = `Which ${WORD}?`;
        item.details.push({ label: "Path", value: `/home/ada/${WORD}` });
        item.insight.thread.push({ id: "long", kind: "message", role: "agent", text: `${WORD}${WORD}` });
    });
}

test("a cut never splits what reads as one character", () => {
    const family = "\u{1F468}\u200D\u{1F469}\u200D\u{1F467}"; // eight code units, one character
    const cases: [string, number, string][] = [
        ["abcdef", 10, "abcdef"],
        ["abcdef", 6, "abcdef"],
        ["abcdef", 3, "abc…"],
        [family.repeat(3), 12, `${family}…`],
        [family.repeat(3), 16, `${family}${family}…`],
        ["e\u0301".repeat(5), 5, `${"e\u0301".repeat(2)}…`],
        ["\u{1F44D}\u{1F3FD}".repeat(3), 7, "\u{1F44D}\u{1F3FD}…"],
        ["a\u{1F600}b", 2, "a…"],
    ];
    for (const [whole, limit, shown] of cases) assert.equal(clip(whole, limit), shown, `${JSON.stringify(whole)} at ${limit}`);
});

const text = async (testid: string) => (await page.getByTestId(testid).first().textContent()) ?? "";

test("a huge title is drawn cut in its row, the detail and the detail's name", async () => {
    await session.deliver(longTexts());
    const row = (await page.getByTestId("item:human:migrate").locator(".row-title").textContent()) ?? "";
    assert.ok(row.length <= 201 && row.endsWith("…"), `row title of ${row.length} characters`);
    assert.ok(TITLE.startsWith(row.slice(0, -1)));

    const title = await text("long-text:title");
    assert.ok(title.length <= 201 && title.endsWith("…"), `detail title of ${title.length} characters`);
    const label = (await page.getByTestId("item-detail").getAttribute("aria-label")) ?? "";
    assert.ok(label.length <= 201, `detail name of ${label.length} characters`);

    // A click on another row answers as usual.
    await page.getByTestId("item:human:review").click();
    assert.deepEqual(await session.posts(), [{ type: "select", id: "human:review" }]);
});

test("the rest of a long text is shown on request, a step at a time when it is huge", async () => {
    await session.deliver(longTexts());
    const problem = page.getByTestId("show-all:problem");
    const length = async () => (await text("long-text:problem")).length;
    assert.equal(await length(), 3001);
    assert.equal(await problem.textContent(), "Show more");
    assert.equal(await problem.getAttribute("aria-label"), "Show more of the problem (147,000 more characters)");

    await problem.click();
    assert.equal(await length(), 103_001);
    assert.equal(await problem.textContent(), "Show all");
    await problem.click();
    assert.equal(await text("long-text:problem"), UNBROKEN);
    assert.equal(await problem.textContent(), "Show less");
    // The control keeps the focus it was given, so the keyboard can go on.
    assert.ok(await problem.evaluate((button) => button === document.activeElement));
    await problem.press("Enter");
    assert.equal(await length(), 3001);

    // The title goes the same way; texts within the limit get no control.
    await page.getByTestId("show-all:title").click();
    assert.equal((await text("long-text:title")).length, 100_201);
    assert.equal(await page.getByTestId("show-all:solution").count(), 0);
    assert.equal(await text("long-text:solution"), WORD);
    assert.deepEqual(await session.posts(), []);
});

test("long words wrap inside their column at either window size", async () => {
    for (const size of [
        { width: 1120, height: 880 },
        { width: 740, height: 650 },
    ]) {
        await page.setViewportSize(size);
        await session.deliver(longTexts());
        const overflows = await page.evaluate(() => {
            const found: string[] = [];
            const detail = document.querySelector('[data-testid="item-detail"]')!;
            const edge = detail.getBoundingClientRect().right + 0.5;
            for (const element of detail.querySelectorAll<HTMLElement>("*")) {
                const box = element.getBoundingClientRect();
                const clipped = element.scrollWidth > element.clientWidth + 1 && getComputedStyle(element).overflowX !== "visible";
                if (box.width > 0 && (box.right > edge || clipped)) {
                    found.push(`${element.tagName.toLowerCase()}.${element.className}`);
                }
            }
            if (document.documentElement.scrollWidth > innerWidth) found.push("the page itself");
            return found;
        });
        assert.deepEqual(overflows, [], `${size.width} × ${size.height}`);
        // The unbroken words really were broken onto several lines.
        const solution = await page.getByTestId("long-text:solution").boundingBox();
        assert.ok(solution && solution.height > 40, `solution ${JSON.stringify(solution)}`);
    }
    await page.setViewportSize({ width: 1120, height: 880 });
});
