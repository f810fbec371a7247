// The app stays open all day, mostly unattended: nothing on the page may move
// unless it shows the user that work goes on. An animation that runs where
// nobody sees it still costs a composited frame at every refresh.

import assert from "node:assert/strict";
import { test } from "node:test";
import type { WebWorkspaceState, WorkspaceSection } from "../src/state/document";
import { fixture, open, variant, type Browser, type Session, withBrowser } from "./harness";

let browser: Browser;
withBrowser((launched) => (browser = launched));

const SECTIONS: WorkspaceSection[] = ["Work", "Generals", "Patterns", "Connectors", "How to", "Settings"];

interface Motion {
    name: string;
    state: string;
}

/**
 * The animations on the page once every one that ends (a fade, a switch's
 * slide) has ended; what remains running runs for good.
 */
async function lastingMotion(session: Session): Promise<Motion[]> {
    return session.page.evaluate(async () => {
        const ending = document
            .getAnimations()
            .filter((animation) => animation.effect?.getTiming().iterations !== Infinity)
            .map((animation) => animation.finished.catch(() => undefined));
        await Promise.all(ending);
        return document.getAnimations().map((animation) => ({
            name: (animation as CSSAnimation).animationName ?? "transition",
            state: animation.playState,
        }));
    });
}

async function running(session: Session): Promise<string[]> {
    return (await lastingMotion(session)).filter((motion) => motion.state === "running").map((motion) => motion.name);
}

test("nothing moves while the workspace is idle, in any section of any document", async () => {
    const session = await open(browser);
    for (const name of ["empty", "busy", "all-projects", "error-pending", "settings-update"]) {
        for (const section of SECTIONS) {
            await session.deliver(variant(fixture(name), (doc) => void (doc.section = section)));
            assert.deepEqual(await running(session), [], `${name}, ${section}`);
        }
    }
    await session.page.close();
});

test("the progress bar moves while the engine works and stops when it is done", async () => {
    const session = await open(browser);
    const busy = fixture("busy");
    const cases: [string, WebWorkspaceState, string[]][] = [
        ["an action runs", variant(busy, (doc) => void (doc.isBusy = true)), ["progress"]],
        ["a refresh reads", variant(busy, (doc) => void (doc.isLoading = true)), ["progress"]],
        ["the work ended", busy, []],
        // The first reading of a folder also shows the spinner in place of the section.
        [
            "a folder is read for the first time",
            variant(fixture("empty"), (doc) => {
                doc.snapshot = null;
                doc.isLoading = true;
            }),
            ["progress", "spin"],
        ],
        ["the folder was read", fixture("empty"), []],
    ];
    for (const [what, doc, expected] of cases) {
        await session.deliver(doc);
        assert.deepEqual((await running(session)).sort(), expected, what);
    }
    // The bar is seen: it is opaque while it moves.
    await session.deliver(variant(busy, (doc) => void (doc.isBusy = true)));
    await session.page.waitForFunction(() => getComputedStyle(document.querySelector(".progress")!).opacity === "1");
    await session.page.close();
});
