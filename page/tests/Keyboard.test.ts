// The page with the keyboard alone: every stop of the Tab key shows where
// focus is, clearly enough to see (3:1 against what was there before, on all
// four sides of the control); lists, tab lists and the theme choice are one
// stop each and move with the arrow keys; and focus lands somewhere sensible
// when the control that held it goes away.

import assert from "node:assert/strict";
import { test } from "node:test";
import type { Page } from "playwright-core";
import { SECTIONS, type WebWorkspaceState } from "../src/state/document";
import { fixture, variant, type Session, withSession } from "./harness";
import { contrastAt, decodePNG, type Pixels } from "./png";

let session: Session;
let page: Page;
withSession((opened) => {
    session = opened;
    page = opened.page;
});

/** How far around a control the ring is looked for, in CSS pixels. */
const REACH = 5;
/** The least contrast a ring must have with what it covers. */
const RING_CONTRAST = 3;
/** The share of each side along which the ring must be found. */
const SIDE_COVERAGE = 0.9;

type Side = "top" | "bottom" | "left" | "right";

interface Box {
    left: number;
    top: number;
    right: number;
    bottom: number;
}

interface Stop {
    id: number;
    name: string;
    /** The part of the control that can be seen: inside its scrolling panes and the window. */
    box: Box;
    /** The sides where the control goes on out of sight, which no ring can show. */
    cut: Side[];
    groups: { listbox: string | null; tablist: string | null; radiogroup: string | null };
}

/** Describes the focused element and gives it a number that stays with it. */
const focusedStop = () =>
    page.evaluate((): Stop | null => {
        const element = document.activeElement as (HTMLElement & { __stop?: number }) | null;
        if (!element || element === document.body || element === document.documentElement) return null;
        const counter = window as unknown as { __stops: number };
        element.__stop ??= counter.__stops = (counter.__stops ?? 0) + 1;
        const rect = element.getBoundingClientRect();
        const box = { left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom };
        const within = (outer: { left: number; top: number; right: number; bottom: number }) => {
            box.left = Math.max(box.left, outer.left);
            box.top = Math.max(box.top, outer.top);
            box.right = Math.min(box.right, outer.right);
            box.bottom = Math.min(box.bottom, outer.bottom);
        };
        for (let pane = element.parentElement; pane; pane = pane.parentElement) {
            const style = getComputedStyle(pane);
            if (style.overflowX !== "visible" || style.overflowY !== "visible") within(pane.getBoundingClientRect());
        }
        within({ left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight });
        const cut = (
            [
                ["top", box.top > rect.top + 0.5],
                ["bottom", box.bottom < rect.bottom - 0.5],
                ["left", box.left > rect.left + 0.5],
                ["right", box.right < rect.right - 0.5],
            ] as const
        )
            .filter(([, gone]) => gone)
            .map(([side]) => side);
        const text = (element.getAttribute("aria-label") ?? element.textContent ?? "").trim().slice(0, 40);
        const label = (selector: string) => element.closest(selector)?.getAttribute("aria-label") ?? null;
        return {
            id: element.__stop,
            name: `${element.tagName.toLowerCase()}[${element.dataset.testid ?? element.className}] "${text}"`,
            box,
            cut: [...cut],
            groups: { listbox: label("[role=listbox]"), tablist: label("[role=tablist]"), radiogroup: label("[role=radiogroup]") },
        };
    });

/** For each side of the box, the share of its length along which some pixel near the edge changed by 3:1 or more. */
function coverage(focused: Pixels, plain: Pixels, stop: Stop, origin: { x: number; y: number }): Partial<Record<Side, number>> {
    const result: Partial<Record<Side, number>> = {};
    const box = stop.box;
    const inside = (x: number, y: number) => x >= 0 && y >= 0 && x < focused.width && y < focused.height;
    const hit = (x: number, y: number) => inside(x, y) && contrastAt(focused, plain, x, y) >= RING_CONTRAST;
    const left = Math.round(box.left - origin.x);
    const right = Math.round(box.right - origin.x) - 1;
    const top = Math.round(box.top - origin.y);
    const bottom = Math.round(box.bottom - origin.y) - 1;
    // Each side: from where to where it runs, and the pixel at a place along it and a distance across it.
    const sides: [Side, number, number, (along: number, across: number) => [number, number]][] = [
        ["top", left, right, (along, across) => [along, top + across]],
        ["bottom", left, right, (along, across) => [along, bottom + across]],
        ["left", top, bottom, (along, across) => [left + across, along]],
        ["right", top, bottom, (along, across) => [right + across, along]],
    ];
    for (const [side, from, to, at] of sides) {
        if (stop.cut.includes(side)) continue;
        // Rounded corners bend the ring away from the edge; they are left out.
        const corner = Math.min(6, Math.floor((to - from) / 4));
        let positions = 0;
        let found = 0;
        for (let along = from + corner; along <= to - corner; along++) {
            positions += 1;
            for (let across = -REACH; across <= REACH; across++) {
                if (hit(...at(along, across))) {
                    found += 1;
                    break;
                }
            }
        }
        result[side] = positions === 0 ? 0 : found / positions;
    }
    return result;
}

/** The focus ring of the focused control, as the share of each side it covers. */
async function ring(stop: Stop): Promise<Partial<Record<Side, number>>> {
    const view = page.viewportSize()!;
    const x = Math.max(0, Math.floor(stop.box.left) - REACH - 2);
    const y = Math.max(0, Math.floor(stop.box.top) - REACH - 2);
    const clip = {
        x,
        y,
        width: Math.min(view.width, Math.ceil(stop.box.right) + REACH + 2) - x,
        height: Math.min(view.height, Math.ceil(stop.box.bottom) + REACH + 2) - y,
    };
    const focused = decodePNG(await page.screenshot({ clip, animations: "disabled" }));
    // The same place without focus: what the ring is drawn over.
    await page.evaluate(() => {
        const element = document.activeElement as HTMLElement;
        (window as unknown as { __walking: HTMLElement }).__walking = element;
        element.blur();
    });
    const plain = decodePNG(await page.screenshot({ clip, animations: "disabled" }));
    await page.evaluate(() => (window as unknown as { __walking: HTMLElement }).__walking.focus());
    return coverage(focused, plain, stop, clip);
}

/** Every stop of the Tab key from the top of the page, in order, each with its ring measured. */
async function walk(): Promise<{ stop: Stop; sides: Partial<Record<Side, number>> }[]> {
    // Effects that focus a control (the prompt's field) run after a painted frame.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))));
    // A click on the page's top left corner, where nothing reacts to it,
    // makes the Tab key start from the top.
    await page.mouse.click(2, 2);
    const stops: { stop: Stop; sides: Partial<Record<Side, number>> }[] = [];
    const seen = new Set<number>();
    for (let step = 0; step < 200; step++) {
        await page.keyboard.press("Tab");
        const stop = await focusedStop();
        if (!stop || seen.has(stop.id)) return stops;
        seen.add(stop.id);
        stops.push({ stop, sides: await ring(stop) });
    }
    throw new Error("the Tab key never left the page");
}

const inTheme = (doc: WebWorkspaceState, theme: "light" | "dark") =>
    variant(doc, (copy) => (copy.settings!.mac.appearance = theme));

test("every Tab stop of every section shows a focus ring of 3:1 on all sides, in both themes", async () => {
    const documents: [string, WebWorkspaceState][] = [
        ...SECTIONS.map((section): [string, WebWorkspaceState] => [section, variant(fixture("busy"), (doc) => (doc.section = section))]),
        ["the action prompt", fixture("error-pending")],
    ];
    const faults: string[] = [];
    for (const theme of ["light", "dark"] as const) {
        for (const [name, doc] of documents) {
            await session.deliver(inTheme(doc, theme));
            const stops = await walk();
            assert.ok(stops.length > 5, `${theme} ${name}: only ${stops.length} Tab stops`);
            for (const { stop, sides } of stops) {
                const weak = Object.entries(sides).filter(([, share]) => share < SIDE_COVERAGE);
                if (Object.keys(sides).length < 3) faults.push(`${theme} ${name}: ${stop.name}: mostly out of sight`);
                if (weak.length > 0) {
                    faults.push(`${theme} ${name}: ${stop.name}: ${weak.map(([side, share]) => `${side} ${Math.round(share * 100)}%`).join(", ")}`);
                }
            }
            // Each list, tab list and radio group is one stop.
            for (const kind of ["listbox", "tablist", "radiogroup"] as const) {
                const present = await page.locator(`[role=${kind}]`).evaluateAll((groups) => groups.map((group) => group.getAttribute("aria-label")));
                const reached = stops.map(({ stop }) => stop.groups[kind]).filter((label) => label !== null);
                assert.deepEqual(reached, present, `${theme} ${name}: ${kind} stops`);
            }
        }
    }
    assert.deepEqual(faults, []);
    await session.posts();
});

test("tabs follow the arrow keys, Home and End, and each shows its own panel", async () => {
    await session.deliver(fixture("busy"));
    const cases: [string, string, string][] = [
        // starting tab, key, tab selected and focused after it
        ["work-tab:items", "ArrowRight", "work-tab:log"],
        ["work-tab:log", "End", "work-tab:sketchbook"],
        ["work-tab:sketchbook", "ArrowRight", "work-tab:items"],
        ["work-tab:items", "ArrowLeft", "work-tab:sketchbook"],
        ["work-tab:sketchbook", "Home", "work-tab:items"],
    ];
    for (const [from, key, to] of cases) {
        await page.getByTestId(from).focus();
        await page.keyboard.press(key);
        const state = await page.evaluate(() => {
            const focused = document.activeElement as HTMLElement;
            const tabs = Array.from(document.querySelectorAll<HTMLElement>("[role=tablist][aria-label='Work views'] [role=tab]"));
            const panel = document.getElementById(focused.getAttribute("aria-controls") ?? "");
            return {
                focused: focused.dataset.testid,
                selected: tabs.filter((tab) => tab.getAttribute("aria-selected") === "true").map((tab) => tab.dataset.testid),
                reachable: tabs.filter((tab) => tab.tabIndex === 0).map((tab) => tab.dataset.testid),
                panelNamedBy: panel?.getAttribute("aria-labelledby") === focused.id,
            };
        });
        assert.deepEqual(state, { focused: to, selected: [to], reachable: [to], panelNamedBy: true }, `${key} from ${from}`);
    }
    // The thread and the feed of an item are tabs too.
    const thread = page.getByRole("tab", { name: "Thread 1" });
    await thread.focus();
    await page.keyboard.press("ArrowRight");
    assert.equal(await page.getByRole("tab", { name: "Feed 1" }).getAttribute("aria-selected"), "true");
    assert.ok(await page.getByRole("tabpanel", { name: "Feed 1" }).getByText("Asked when to migrate").isVisible());
    await session.posts();
});

test("the theme is a radio group the arrow keys move through", async () => {
    await session.deliver(variant(fixture("busy"), (doc) => (doc.section = "Settings")));
    const light = page.getByRole("radio", { name: "Light" });
    assert.equal(await light.getAttribute("aria-checked"), "true");
    await light.focus();
    await page.keyboard.press("ArrowRight");
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Dark");
    await page.keyboard.press("ArrowRight");
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "System");
    assert.deepEqual(await session.posts(), [
        { type: "appearance", value: "dark" },
        { type: "appearance", value: "system" },
    ]);
});

test("focus goes somewhere sensible when its control goes away", async () => {
    const busy = fixture("busy");
    const focusedTestID = () => page.evaluate(() => (document.activeElement as HTMLElement | null)?.dataset.testid ?? document.activeElement?.tagName);
    const cases: {
        name: string;
        start: WebWorkspaceState;
        act: () => Promise<void>;
        then: WebWorkspaceState | null;
        lands: string;
    }[] = [
        {
            name: "dismissing the only banner",
            start: busy,
            act: () => page.getByTestId("dismiss-notice").press("Enter"),
            then: variant(busy, (doc) => (doc.notice = null)),
            lands: "section-title",
        },
        {
            name: "dismissing one of two banners",
            start: variant(busy, (doc) => (doc.error = "The engine could not complete this request.")),
            act: () => page.getByTestId("dismiss-error").press("Enter"),
            then: busy,
            lands: "dismiss-notice",
        },
        {
            name: "hiding the setup panel",
            start: busy,
            act: () => page.getByTestId("hide-setup").press("Enter"),
            then: variant(busy, (doc) => (doc.setupVisible = false)),
            lands: "show-setup",
        },
        {
            name: "showing it again",
            start: variant(busy, (doc) => (doc.setupVisible = false)),
            act: () => page.getByTestId("show-setup").press("Enter"),
            then: busy,
            lands: "hide-setup",
        },
        {
            name: "cancelling the token field",
            start: variant(busy, (doc) => (doc.section = "Connectors")),
            act: async () => {
                await page.getByTestId("action:github:token").press("Enter");
                assert.equal(await focusedTestID(), "token:github:token", "the field takes focus when it opens");
                await page.getByRole("button", { name: "Cancel" }).press("Enter");
            },
            then: null,
            lands: "action:github:token",
        },
        {
            name: "saving the token",
            start: variant(busy, (doc) => (doc.section = "Connectors")),
            act: async () => {
                await page.getByTestId("action:github:token").press("Enter");
                await page.keyboard.type("ghp_secret");
                await page.getByRole("button", { name: "Save token" }).press("Enter");
            },
            then: null,
            lands: "action:github:token",
        },
        {
            name: "Escape in the action prompt",
            start: busy,
            act: async () => {
                await page.getByTestId("action:ws:ask").press("Enter");
                const pending = busy.snapshot!.actions.find((action) => action.id === "ws:ask")!;
                await session.deliver(variant(busy, (doc) => Object.assign(doc, { pendingAction: pending, actionText: "" })));
                // The prompt takes focus once it is drawn.
                await page.waitForFunction(() => (document.activeElement as HTMLElement | null)?.dataset.testid === "prompt-field");
                await page.keyboard.press("Escape");
            },
            then: busy,
            lands: "action:ws:ask",
        },
        {
            name: "an action that disables every action button while it runs",
            start: busy,
            act: async () => {
                await page.locator(".toolbar").getByTestId("action:ws:sweep").press("Enter");
                await session.deliver(variant(busy, (doc) => (doc.isBusy = true)));
            },
            then: busy,
            lands: "action:ws:sweep",
        },
        {
            name: "a section switched by its shortcut",
            start: busy,
            act: async () => {
                await page.getByTestId("item:human:review").focus();
                await page.keyboard.press("Alt+2");
            },
            then: variant(busy, (doc) => (doc.section = "Generals")),
            lands: "section-title",
        },
    ];
    for (const entry of cases) {
        // Nothing of the previous case stays: the empty document first.
        await session.deliver(fixture("empty"));
        await session.deliver(entry.start);
        await entry.act();
        if (entry.then) await session.deliver(entry.then);
        await page.waitForFunction(() => document.activeElement !== document.body, undefined, { timeout: 2000 }).catch(() => {});
        assert.equal(await focusedTestID(), entry.lands, entry.name);
    }
    await session.posts();
});
