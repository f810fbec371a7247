// The page's side of the contract with the app: readiness after every load, a
// receive function that takes each complete document and never throws back,
// nothing loaded from outside, and the theme the settings ask for.

import assert from "node:assert/strict";
import { test } from "node:test";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { fixture, open, variant, webDir, type Browser, withBrowser } from "./harness";

let browser: Browser;
withBrowser((launched) => (browser = launched));

test("posts ready once per load, again after a reload, and nothing before a document", async () => {
    const session = await open(browser);
    assert.deepEqual(await session.posts(), [{ type: "ready" }]);
    await session.page.reload();
    await session.page.waitForFunction(() => (window as unknown as { __posts: unknown[] }).__posts.length > 0);
    assert.deepEqual(await session.posts(), [{ type: "ready" }]);
    await session.page.close();
});

test("says ready once its faces are loaded, so the first document is laid out with them", async () => {
    const page = await browser.context.newPage();
    await page.addInitScript(() => {
        const faces: string[][] = [];
        (window as unknown as { __faces: string[][] }).__faces = faces;
        (window as unknown as { webkit: unknown }).webkit = {
            messageHandlers: {
                tessary: {
                    postMessage: () =>
                        faces.push(
                            Array.from(document.fonts)
                                .filter((face) => face.family.includes("IBM Plex Mono"))
                                .map((face) => `${face.weight} ${face.status}`),
                        ),
                },
            },
        };
    });
    await page.goto(pathToFileURL(join(webDir(), "index.html")).href);
    await page.waitForFunction(() => (window as unknown as { __faces: unknown[] }).__faces.length > 0);
    const [atReady] = await page.evaluate(() => (window as unknown as { __faces: string[][] }).__faces);
    assert.deepEqual(atReady!.sort(), ["400 loaded", "500 loaded"]);
    await page.close();
});

test("each document is drawn alone: nothing of an earlier one stays", async () => {
    const session = await open(browser);
    await session.deliver(fixture("busy"));
    await session.page.getByText("When should the orders migration run?").first().waitFor();
    await session.deliver(fixture("empty"));
    assert.equal(await session.page.getByText("When should the orders migration run?").count(), 0);
    assert.equal(await session.page.getByText("Started Review the payment retries").count(), 0);
    assert.ok(await session.page.getByText("Nothing waits on you.").isVisible());
    assert.deepEqual(session.problems, []);
    await session.page.close();
});

test("a value that is not a document is ignored without throwing", async () => {
    const session = await open(browser);
    await session.deliver(fixture("empty"));
    for (const odd of [null, 42, "text", [], { section: "Nowhere", actionText: "", workspaceSizes: {} }]) {
        const accepted = await session.page.evaluate((state) => {
            window.tessaryReceive!(state);
            return true;
        }, odd as never);
        assert.equal(accepted, true);
    }
    assert.ok(await session.page.getByText("Nothing waits on you.").isVisible());
    await session.page.close();
});

test("loads nothing but its own files, and its monospace face is the bundled one", async () => {
    const session = await open(browser);
    await session.deliver(fixture("busy"));
    await session.page.evaluate(() => document.fonts.ready);
    const plex = await session.page.evaluate(() =>
        Array.from(document.fonts).some((face) => face.family.includes("IBM Plex Mono") && face.status === "loaded"),
    );
    assert.equal(plex, true);
    assert.deepEqual(session.remote, []);
    await session.page.close();
});

test("the window surface follows the appearance setting and the system", async () => {
    const session = await open(browser);
    const cases: [string, "light" | "dark", string][] = [
        ["light", "dark", "rgb(255, 255, 255)"],
        ["dark", "light", "rgb(20, 20, 20)"],
        ["system", "dark", "rgb(20, 20, 20)"],
        ["system", "light", "rgb(255, 255, 255)"],
    ];
    for (const [appearance, scheme, background] of cases) {
        await session.page.emulateMedia({ colorScheme: scheme });
        await session.deliver(
            variant(fixture("empty"), (doc) => {
                doc.settings!.mac.appearance = appearance as "light" | "dark" | "system";
            }),
        );
        const actual = await session.page.evaluate(() => getComputedStyle(document.body).backgroundColor);
        assert.equal(actual, background, `${appearance} with a ${scheme} system`);
    }
    await session.page.close();
});

test("the workspace with no folder welcomes the user with choosing a folder, not a setup step", async () => {
    const session = await open(browser);
    await session.deliver(
        variant(fixture("empty"), (doc) => {
            doc.snapshot!.repo = { root: "/home/ann/.tessary", name: "No folder" };
            doc.snapshot!.setup = undefined;
            doc.snapshot!.actions = [];
        }),
    );
    assert.ok(await session.page.getByTestId("welcome").isVisible());
    assert.equal(await session.page.getByTestId("setup").count(), 0);
    await session.page.getByTestId("choose-folder").click();
    assert.deepEqual(await session.posts(), [{ type: "ready" }, { type: "openRepository" }]);
    // A real folder shows its work again.
    await session.deliver(fixture("empty"));
    assert.equal(await session.page.getByTestId("welcome").count(), 0);
    await session.page.close();
});

test("loading, disconnected and no-folder states say what is going on", async () => {
    const session = await open(browser);
    const empty = fixture("empty");
    const cases: [string, (doc: typeof empty) => void, string][] = [
        ["loading", (doc) => Object.assign(doc, { snapshot: null, isLoading: true, isConnected: true }), "loading"],
        ["disconnected", (doc) => Object.assign(doc, { isConnected: false }), "disconnected"],
        ["no folder", (doc) => Object.assign(doc, { snapshot: null, repository: null, isConnected: false }), "choose-folder"],
    ];
    for (const [name, change, testid] of cases) {
        await session.deliver(variant(empty, change));
        assert.ok(await session.page.getByTestId(testid).first().isVisible(), name);
    }
    await session.page.getByTestId("choose-folder").click();
    assert.deepEqual(await session.posts(), [{ type: "ready" }, { type: "openRepository" }]);
    await session.deliver(variant(empty, (doc) => Object.assign(doc, { isConnected: false })));
    await session.page.getByTestId("reconnect").click();
    assert.deepEqual(await session.posts(), [{ type: "reconnect" }]);
    await session.page.close();
});
