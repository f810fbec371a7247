// The page as assistive technology reads it: axe-core finds no serious or
// critical fault in any section of any fixture, in either theme, with the
// views that open inside a section opened too; counts keep their number in
// the names they are part of; and the lists say what is selected.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { test } from "node:test";
import type { Page } from "playwright-core";
import { SECTIONS, type WebWorkspaceState } from "../src/state/document";
import { fixture, variant, type Session, withSession } from "./harness";

let session: Session;
let page: Page;
withSession(
    (opened) => {
        session = opened;
        page = opened.page;
    },
    // Evaluated through the test's channel, which the page's content
    // security policy does not govern; a script element would be refused.
    async (page) => {
        await page.evaluate(readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8"));
    },
);

interface Violation {
    id: string;
    impact: string | null;
    help: string;
    targets: string[];
}

/** The serious and critical violations axe finds in the page as it is. */
async function audit(): Promise<Violation[]> {
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))));
    return page.evaluate(async () => {
        const axe = (window as unknown as { axe: { run: (context: Document, options: object) => Promise<{ violations: unknown[] }> } }).axe;
        const result = await axe.run(document, {
            runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"] },
            resultTypes: ["violations"],
            // axe would fetch the stylesheet for its own use, which the
            // page's policy (rightly) refuses, and talk to the general's
            // frame, which is another page.
            preload: false,
            iframes: false,
        });
        type Found = { id: string; impact: string | null; help: string; nodes: { target: string[] }[] };
        return (result.violations as Found[])
            .filter((violation) => violation.impact === "serious" || violation.impact === "critical")
            .map((violation) => ({
                id: violation.id,
                impact: violation.impact,
                help: violation.help,
                targets: violation.nodes.slice(0, 4).map((node) => node.target.join(" ")),
            }));
    });
}

const DOCUMENTS: [string, () => WebWorkspaceState][] = [
    ["empty", () => fixture("empty")],
    ["busy", () => fixture("busy")],
    ["error-pending", () => fixture("error-pending")],
    ["all-projects", () => fixture("all-projects")],
    ["settings-update", () => fixture("settings-update")],
    [
        "a pending secret",
        () =>
            variant(fixture("error-pending"), (doc) => {
                doc.pendingAction = { id: "ws:key", kind: "configure", label: "Save an API key", requiresText: true };
            }),
    ],
];

/** Views a section opens in place: each is audited as well. */
const OPENED: Partial<Record<string, (page: Page) => Promise<unknown>>> = {
    Work: async (page) => {
        for (const tab of ["work-tab:log", "work-tab:sketchbook"]) {
            if ((await page.getByTestId(tab).count()) === 0) return;
            await page.getByTestId(tab).click();
        }
    },
    Patterns: (page) => page.locator("[data-testid^='playbook:']").first().click({ timeout: 1000 }).catch(() => {}),
    Connectors: (page) => page.getByTestId("action:github:token").click({ timeout: 1000 }).catch(() => {}),
};

test("axe finds nothing serious or critical in any section, light or dark, at either size", async () => {
    const found: string[] = [];
    const sizes = [
        { width: 1120, height: 880 },
        { width: 740, height: 650 },
    ];
    for (const size of sizes) {
        await page.setViewportSize(size);
        for (const [name, make] of DOCUMENTS) {
            // The smaller window with the busiest document only.
            if (size.width < 1120 && name !== "busy") continue;
            for (const theme of ["light", "dark"] as const) {
                for (const section of SECTIONS) {
                    const doc = variant(make(), (copy) => {
                        copy.section = section;
                        copy.settings!.mac.appearance = theme;
                    });
                    const where = `${name} ${section} ${theme} ${size.width}x${size.height}`;
                    await session.deliver(doc);
                    for (const violation of await audit()) found.push(`${where}: ${JSON.stringify(violation)}`);
                    const opens = OPENED[section];
                    if (opens) {
                        await opens(page);
                        for (const violation of await audit()) found.push(`${where}, opened: ${JSON.stringify(violation)}`);
                        // The next document starts from the section's first view.
                        await session.deliver(fixture("empty"));
                    }
                }
            }
        }
    }
    await page.setViewportSize(sizes[0]!);
    assert.deepEqual(found, []);
    assert.deepEqual(session.problems, [], "the page logged nothing while it was audited");
    await session.posts();
});

test("counts keep their number in the names around them, and say what they count", async () => {
    await session.deliver(fixture("busy"));
    const cases: [role: "button" | "tab" | "option", name: string][] = [
        ["button", "Work 2 items waiting on you"],
        ["button", "Generals 1"],
        ["button", "Connectors 1 not connected"],
        ["button", "All projects 99+ items waiting on you"],
        // The marching count is not read as waiting.
        ["button", "shop 1 general marching 2 items waiting on you"],
        ["button", "blog 99+ items waiting on you"],
        ["tab", "Log 2 new"],
    ];
    for (const [role, name] of cases) {
        assert.equal(await page.getByRole(role, { name, exact: true }).count(), 1, `${role} "${name}"`);
    }
    // Rows read their words apart, then what their marks and counts mean.
    const rows: [testid: string, name: string][] = [
        ["item:human:migrate", "When should the orders migration run? Waiting · asking · Waiting for your answer Mar 4, asks you a question"],
        ["item:general:payments", "Payments stay reliable Running · marching · Two soldiers are rewriting the retry queue Mar 4, 2 soldiers"],
    ];
    for (const [testid, name] of rows) {
        assert.equal(await page.getByRole("option", { name, exact: true }).getAttribute("data-testid"), testid);
    }
});

test("item lists are listboxes whose selected option is announced", async () => {
    await session.deliver(fixture("busy"));
    const waiting = page.getByRole("listbox", { name: "Waiting on you" });
    assert.equal(await waiting.getByRole("option").count(), 2);
    const selected = waiting.getByRole("option", { selected: true });
    assert.equal(await selected.count(), 1);
    assert.equal(await selected.getAttribute("data-testid"), "item:human:migrate");
    assert.deepEqual(
        await waiting.getByRole("option").evaluateAll((options) =>
            options.map((option) => [option.getAttribute("aria-posinset"), option.getAttribute("aria-setsize")]),
        ),
        [
            ["1", "2"],
            ["2", "2"],
        ],
    );
    // The sections and projects are not selections but places: aria-current.
    assert.equal(await page.getByTestId("section:Work").getAttribute("aria-current"), "page");
    assert.equal(await page.getByTestId("project:/home/ada/shop").getAttribute("aria-current"), "true");
    assert.equal(await page.locator("button[aria-selected]:not([role=option]):not([role=tab])").count(), 0);
});

test("what colour alone marks is also said: new log lines and the Google Cloud project in use", async () => {
    await session.deliver(fixture("busy"));
    await page.getByTestId("work-tab:log").click();
    const lines = await page.locator(".log-line").evaluateAll((items) =>
        items.map((item) => ({ fresh: item.classList.contains("log-new"), text: item.textContent ?? "" })),
    );
    assert.ok(lines.some((line) => line.fresh));
    for (const line of lines) assert.equal(line.text.startsWith("New: "), line.fresh, line.text);
    await session.deliver(variant(fixture("busy"), (doc) => (doc.section = "Connectors")));
    const current = page.locator(".cloud-list [aria-current=true]");
    assert.equal(await current.count(), 1);
    assert.equal(await current.locator(".mono").textContent(), "shop-prod");
    await session.posts();
});
