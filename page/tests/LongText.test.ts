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

// Every text of the document made long, to find any place that draws one
// whole. After a leading "a", every ten units hold an accented letter written
// as a letter and a combining accent and a family joined by zero-width
// joiners, so a cut at a round length falls inside one of them.
const FAMILY = "\u{1F468}\u200D\u{1F469}\u200D\u{1F467}";
const MARKED = "\u0416\u0301";
const FILLER = `a${(MARKED + FAMILY).repeat(2000)}`;
const FILLER_PARTS = /[\u0416\u0301\u200D\u{1F468}\u{1F469}\u{1F467}]/u;
// Members the page reads as words of its own rather than draws, and values
// that decide which list an item is in.
const OWN_MEMBERS = new Set(["section", "appearance", "launchAtLogin", "connectorAction", "actionText"]);
const OWN_VALUES = new Set(["general", "Note"]);

function lengthened(value: unknown, key = ""): unknown {
    if (typeof value === "string") {
        if (OWN_MEMBERS.has(key) || OWN_VALUES.has(value)) return value;
        // Equal texts stay equal, so ids still name what they named.
        return value.startsWith("general:") ? `general:${FILLER}${value.slice(8)}` : `${FILLER}${value}`;
    }
    if (Array.isArray(value)) return value.map((element) => lengthened(element, key));
    if (value && typeof value === "object") {
        return Object.fromEntries(Object.entries(value).map(([name, element]) => [name, lengthened(element, name)]));
    }
    return value;
}

function everyTextLong(): WebWorkspaceState {
    const doc = variant(fixture("busy"), (doc) => {
        const snapshot = doc.snapshot!;
        doc.error = "The engine could not run the action";
        doc.notice = "Finished: Review the payment retries";
        doc.setupVisible = true;
        doc.availableUpdate = { version: "1.5.0", isReadyToInstall: false };
        doc.settings!.mac.error = "The autostart entry could not be written";
        doc.settings!.telemetry.error = "The engine did not answer";
        snapshot.waiting = [
            ...snapshot.humans.map((item) => ({ id: item.id, title: item.title, projectRoot: snapshot.repo.root, projectName: snapshot.repo.name })),
            { id: "blog:draft", title: "Approve the draft", projectRoot: "/home/ada/blog", projectName: "blog" },
        ];
        snapshot.connectors[0]!.actions.push({ id: "token", label: "Paste a token", kind: "token", connectorAction: "token", requiresText: true });
        snapshot.humans[0]!.insight.thread.push({ id: "odd", kind: "message", role: "reviewer", text: "From someone else" });
    });
    return lengthened(doc) as WebWorkspaceState;
}

interface Drawn {
    where: string;
    text: string;
}

// Every text node and every attribute that is shown or read out; attributes
// that only tie elements together or name them for tests are left out.
async function drawnTexts(): Promise<Drawn[]> {
    return page.evaluate(() => {
        const references = new Set(["data-testid", "id", "for", "aria-controls", "aria-labelledby", "data-focus-key", "data-focus-after", "data-scheme-address", "src"]);
        const name = (element: Element) => `${element.tagName.toLowerCase()}${[...element.classList].map((word) => `.${word.slice(0, 40)}`).join("")}`;
        const found: { where: string; text: string }[] = [];
        const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            found.push({ where: name(node.parentElement!), text: (node as Text).data });
        }
        for (const element of document.body.querySelectorAll("*")) {
            for (const attribute of element.attributes) {
                if (!references.has(attribute.name)) found.push({ where: `${name(element)}[${attribute.name}]`, text: attribute.value });
            }
        }
        return found;
    });
}

const segmenter = new Intl.Segmenter(undefined, { granularity: "grapheme" });

/** What is wrong with a drawn text: too long, or a character cut apart. */
function faults(drawn: Drawn): string[] {
    const found: string[] = [];
    const bound = drawn.where.includes("playbook-text") ? 10_001 : 3_001;
    if (drawn.text.length > bound) return [`${drawn.where}: ${drawn.text.length} units drawn`];
    // Only the filler's two characters hold its parts, each whole.
    for (const { segment } of segmenter.segment(drawn.text)) {
        if (FILLER_PARTS.test(segment) && segment !== MARKED && segment !== FAMILY) {
            found.push(`${drawn.where}: cut inside ${JSON.stringify(segment)}`);
            break;
        }
    }
    return found;
}

const click = (selector: string) => async () => {
    for (const control of await page.locator(selector).all()) await control.click({ timeout: 5000 });
};

// Each view of the page with a part of the document in it, and places in it
// that must show the engine's text cut (with an ellipsis).
const VIEWS: { name: string; change: (doc: WebWorkspaceState) => void; open?: () => Promise<void>; places: string[] }[] = [
    {
        name: "Work with a waiting item, the banners, the setup and a prompt",
        change: (doc) => {
            doc.pendingAction = doc.snapshot!.agents[0]!.actions.find((action) => action.acceptsText) ?? null;
        },
        places: [
            '[data-testid="error"] .banner-text',
            '[data-testid="notice"] .banner-text',
            '[data-testid="group:waiting"] .row-title',
            '[data-testid="group:waiting"] .row-meta',
            ".detail-tags .pill",
            '[data-testid="long-text:status"]',
            ".detail-kind",
            ".detail-head .actions .btn",
            ".ask-kind",
            ".ask-options .btn",
            ".event-kind",
            ".field dt",
            ".setup-title",
            ".setup-detail",
            ".setup-activity",
            ".setup .pill",
            ".prompt-title",
            ".prompt-kind",
            ".folder-name",
            ".folder-branch",
            ".project-row .project-name",
            ".toolbar .actions .btn",
        ],
    },
    {
        name: "Work with a general selected",
        change: (doc) => {
            doc.selectedID = doc.snapshot!.agents[0]!.id;
        },
        places: [".soldier-name", ".soldier-meta", ".activity-watch", ".detail-id .mono", ".detail-project"],
    },
    { name: "the log", change: () => {}, open: click('[data-testid="work-tab:log"]'), places: [".log-item", ".log-kind", ".log-text"] },
    {
        name: "the sketchbook",
        change: () => {},
        open: click('[data-testid="work-tab:sketchbook"]'),
        places: [".sketchbook-head h2", ".milestone-kind", ".milestone-title"],
    },
    {
        name: "Generals",
        change: (doc) => {
            doc.section = "Generals";
        },
        places: ['[data-testid^="general:"] .row-title', '[data-testid^="general:"] .row-meta', ".detail-tags .pill"],
    },
    {
        name: "Patterns with their playbooks open",
        change: (doc) => {
            doc.section = "Patterns";
        },
        open: click('[data-testid^="playbook:"]'),
        places: [".card-title", ".card-summary", ".playbook-meta .mono", ".playbook-text", ".playbook-body .chip >> nth=1", ".card .actions .btn"],
    },
    {
        name: "Connectors with the token field open",
        change: (doc) => {
            doc.section = "Connectors";
        },
        open: click('.card-foot [data-testid$="token"]'),
        places: [".card-title", ".card-summary", ".guidance", ".connection-state .pill", ".connection-state span:nth-child(2)", ".chip", ".token-label"],
    },
    {
        name: "How to",
        change: (doc) => {
            doc.section = "How to";
        },
        places: [".notes li", ".engine-name", ".engine-detail", ".engine .pill", ".value-text", ".action-list .quiet"],
    },
    {
        name: "Settings",
        change: (doc) => {
            doc.section = "Settings";
        },
        places: ['[data-testid="version"]', ".setting-error", ".update-chip"],
    },
];

test("every place that draws the engine's text draws it bounded and cut between characters", async () => {
    const long = everyTextLong();
    const problems: string[] = [];
    for (const view of VIEWS) {
        const doc = { ...long, snapshot: long.snapshot };
        view.change(doc);
        await session.deliver(doc);
        await view.open?.();
        const drawn = await drawnTexts();
        problems.push(...drawn.flatMap(faults).map((fault) => `${view.name}: ${fault}`));
        assert.ok(drawn.some((entry) => entry.text.includes(MARKED)), `${view.name} draws no text of the engine`);
        for (const place of view.places) {
            const text = (await page.locator(place).first().textContent({ timeout: 2000 }).catch(() => null)) ?? "(missing)";
            if (!text.includes(`a${MARKED}`) || !text.includes("…")) problems.push(`${view.name}: ${place} shows ${JSON.stringify(text.slice(0, 60))}`);
        }
    }
    assert.deepEqual(problems, []);
});

test("the rest of a notice, an error, a status and a playbook is shown on request", async () => {
    const long = "z".repeat(150_000);
    const cases: [string, (doc: WebWorkspaceState) => void, string?][] = [
        ["notice", (doc) => (doc.notice = long)],
        ["error", (doc) => (doc.error = long)],
        ["status", (doc) => (doc.snapshot!.humans[0]!.status = long)],
        [
            "playbook-text:bugfix",
            (doc) => {
                doc.section = "Patterns";
                doc.snapshot!.patterns[0]!.playbook!.text = long;
            },
            "playbook:bugfix",
        ],
    ];
    for (const [name, change, open] of cases) {
        await session.deliver(variant(fixture("busy"), change));
        if (open) await page.getByTestId(open).click();
        const before = (await text(`long-text:${name}`)).length;
        const more = page.getByTestId(`show-all:${name}`);
        assert.match((await more.getAttribute("aria-label")) ?? "", /^Show more of the .+ \(\d{1,3}(,\d{3})* more characters\)$/);
        await more.click();
        const after = (await text(`long-text:${name}`)).length;
        assert.ok(before <= 10_001 && after > before, `${name}: ${before} units, then ${after}`);
    }
    assert.deepEqual(await session.posts(), []);
});
