// What each fixture shows and what its controls post.

import assert from "node:assert/strict";
import { test } from "node:test";
import type { Page } from "playwright-core";
import type { WebWorkspaceState } from "../src/state/document";
import { fixture, sharedIntentCases, variant, type Session, withSession } from "./harness";

let session: Session;
let page: Page;
withSession((opened) => {
    session = opened;
    page = opened.page;
});

async function visible(texts: string[]) {
    for (const text of texts) assert.ok(await page.getByText(text, { exact: true }).first().isVisible(), text);
}

/** Clicks each control and checks the one body it posts. */
async function clicks(cases: [string, unknown][]) {
    for (const [testid, body] of cases) {
        await page.getByTestId(testid).first().click();
        assert.deepEqual(await session.posts(), [body], testid);
    }
}

test("an empty workspace says so and counts nothing", async () => {
    await session.deliver(fixture("empty"));
    await visible(["Nothing waits on you.", "No agent is at work.", "Nothing selected."]);
    assert.equal(await page.locator(".nav .count").count(), 0);
});

test("a busy workspace shows its items, the selected one in full, and capped counts", async () => {
    const busy = fixture("busy");
    await session.deliver(busy);
    await visible([
        "Review the payment retries",
        "Payments stay reliable",
        "Staging was redeployed",
        "Started Review the payment retries",
        "Getting to know shop",
        "The orders table lacks an index on customer_id.",
        "Traffic is lowest after 22:00.",
        "1.2 million",
    ]);
    assert.equal(await page.getByTestId("item-detail").getByRole("heading", { level: 2 }).textContent(), busy.snapshot!.humans[0]!.title);
    assert.equal(await page.getByTestId("section:Work").locator(".count").textContent(), "2");
    assert.equal(await page.getByTestId("project:/home/ada/blog").locator(".count").textContent(), "99+");
    assert.ok(await page.getByTestId("option:0").getByText("Recommended").isVisible());
    assert.equal(await page.getByTestId("option:1").getByText("Recommended").count(), 0);
});

test("busy workspace controls post what they stand for", async () => {
    await session.deliver(fixture("busy"));
    await clicks([
        // An option answers through the item's text action: its argument, else its label.
        ["option:0", { type: "action", id: "human:migrate:answer", text: "now" }],
        ["option:1", { type: "action", id: "human:migrate:answer", text: "Wait for Monday" }],
        ["action:human:migrate:later", { type: "action", id: "human:migrate:later" }],
        ["item:human:review", { type: "select", id: "human:review" }],
        ["section:Generals", { type: "section", value: "Generals" }],
        ["dismiss-notice", { type: "dismissNotice" }],
        ["hide-setup", { type: "setupVisibility", visible: false, repository: "/home/ada/shop" }],
        ["project:all", { type: "openProject", root: "all" }],
        ["project:/home/ada/blog", { type: "openProject", root: "/home/ada/blog" }],
        ["close:/home/ada/blog", { type: "closeProject", root: "/home/ada/blog" }],
        ["add-folder", { type: "openRepository" }],
        ["new-window", { type: "openWindow" }],
        ["refresh", { type: "refresh" }],
    ]);
    // The selected item (the review, shown selected since its click while the
    // app's answer is on its way), the current section and the current
    // project post nothing.
    for (const testid of ["item:human:review", "section:Work", "project:/home/ada/shop"]) {
        await page.getByTestId(testid).click();
        assert.deepEqual(await session.posts(), [], testid);
    }
    // Only open projects can be closed.
    assert.equal(await page.getByTestId("close:/home/ada/notes").count(), 0);
});

test("a hidden setup panel can be shown again", async () => {
    await session.deliver(variant(fixture("busy"), (doc) => (doc.setupVisible = false)));
    assert.equal(await page.getByTestId("setup").count(), 0);
    await clicks([["show-setup", { type: "setupVisibility", visible: true, repository: "/home/ada/shop" }]]);
});

test("generals show soldiers, their page in a frame, and open page and agent.md", async () => {
    await session.deliver(variant(fixture("busy"), (doc) => (doc.section = "Generals")));
    await visible(["Rewrite the retry queue with exponential backoff", "Editing queue/retry.ts", "Cover the retry queue with tests"]);
    assert.equal(
        await page.getByTestId("general-frame").evaluate((frame) => (frame as HTMLIFrameElement).src),
        "tessary-page://payments",
    );
    await clicks([
        ["open-page", { type: "openPage", general: "payments" }],
        ["open-doctrine", { type: "openDoctrine", general: "payments", reveal: false }],
        ["reveal-doctrine", { type: "openDoctrine", general: "payments", reveal: true }],
    ]);
    // Without a written page there is no frame and nothing to open.
    await session.deliver(
        variant(fixture("busy"), (doc) => {
            doc.section = "Generals";
            delete doc.snapshot!.agents[0]!.page!.updatedAt;
        }),
    );
    assert.equal(await page.getByTestId("general-frame").count(), 0);
    assert.ok(await page.getByTestId("open-page").isDisabled());
});

test("an address is drawn as a link exactly when the app would open it", async () => {
    // Every address of the table the app's tests share, as free-form values.
    const addresses = sharedIntentCases().flatMap(({ body, taken }) => {
        const record = body as { type?: unknown; url?: unknown } | null;
        return record?.type === "openURL" && typeof record.url === "string" ? [{ url: record.url, taken }] : [];
    });
    await session.deliver(
        variant(fixture("busy"), (doc) => {
            doc.section = "How to";
            doc.snapshot!.tools = addresses.map(({ url }) => url);
        }),
    );
    const links = page.locator(".howto .value-list .link-button");
    const linked: string[] = [];
    for (let index = 0; index < (await links.count()); index++) {
        await links.nth(index).click();
        const posted = await session.posts();
        assert.equal(posted.length, 1);
        linked.push(posted[0]!.url as string);
    }
    assert.deepEqual(
        linked,
        addresses.filter(({ taken }) => taken).map(({ url }) => url),
    );
});

test("patterns show readiness and the playbook", async () => {
    await session.deliver(variant(fixture("busy"), (doc) => (doc.section = "Patterns")));
    await visible(["Bug fix", "Ready", "Not ready", "Needs the Google Cloud connector."]);
    await page.getByTestId("playbook:bugfix").click();
    assert.ok((await page.locator(".playbook-text").textContent())!.includes("Write a failing test."));
    assert.deepEqual(await session.posts(), []);
});

test("connectors show their connection and take a token in place", async () => {
    await session.deliver(variant(fixture("busy"), (doc) => (doc.section = "Connectors")));
    await visible(["WXYZ-1234", "Shop staging", "Can push branches and open pull requests", "gcloud login"]);
    await clicks([["onboarding:gcloud", { type: "openURL", url: "https://console.cloud.google.com/" }]]);
    await page.getByTestId("action:github:token").click();
    assert.deepEqual(await session.posts(), [], "opening the token field posts nothing");
    const field = page.getByTestId("token:github:token");
    assert.equal(await field.getAttribute("type"), "password");
    await field.fill("   ");
    assert.ok(await page.getByRole("button", { name: "Save token" }).isDisabled());
    await field.fill("ghp_secret");
    await field.press("Enter");
    assert.deepEqual(await session.posts(), [{ type: "action", id: "github:token", text: "ghp_secret" }]);
    assert.equal(await page.getByTestId("token:github:token").count(), 0, "the token does not stay on the page");
});

test("an error with a pending action shows both; dismiss, send and cancel post", async () => {
    await session.deliver(fixture("error-pending"));
    await visible(["The engine could not complete this request.", "Ask the generals"]);
    assert.equal(await page.getByTestId("prompt-field").inputValue(), "Ship the hotfix first");
    await clicks([
        ["dismiss-error", { type: "dismissError" }],
        ["prompt-submit", { type: "submitAction", text: "Ship the hotfix first" }],
        ["prompt-cancel", { type: "cancelAction" }],
    ]);
    // Blank text cannot be sent, and nothing is sent while an action runs.
    await page.getByTestId("prompt-field").fill("  ");
    assert.ok(await page.getByTestId("prompt-submit").isDisabled());
    await session.deliver(variant(fixture("error-pending"), (doc) => (doc.isBusy = true)));
    assert.ok(await page.getByTestId("prompt-submit").isDisabled());
    // The typed draft still reaches the app, a moment after the typing stops.
    await page.waitForTimeout(400);
    assert.deepEqual(await session.posts(), [{ type: "actionText", text: "  " }]);
});

test("labels of actions that ask for text end in one ellipsis", async () => {
    const cases: [label: string, requiresText: boolean, shown: string][] = [
        ["Ask the generals", true, "Ask the generals…"],
        ["New general…", true, "New general…"],
        ["New general...", true, "New general..."],
        ["Sweep now", false, "Sweep now"],
    ];
    await session.deliver(
        variant(fixture("busy"), (doc) => {
            doc.snapshot!.actions = cases.map(([label, requiresText], index) => ({ id: `ws:${index}`, kind: "run", label, requiresText }));
        }),
    );
    for (const [index, [, , shown]] of cases.entries()) {
        assert.equal(await page.locator(".toolbar").getByTestId(`action:ws:${index}`).textContent(), shown);
    }
});

test("a pending prompt that asks for a secret masks it and sends it only with Send", async () => {
    const prompt = (pendingAction: NonNullable<WebWorkspaceState["pendingAction"]>) =>
        variant(fixture("error-pending"), (doc) => Object.assign(doc, { pendingAction, actionText: "" }));
    const cases: [label: string, extra: Partial<NonNullable<WebWorkspaceState["pendingAction"]>>, masked: boolean][] = [
        ["Save an API key", {}, true],
        ["Paste the access token", {}, true],
        ["Enter the database password", {}, true],
        ["Connect", { connectorAction: "token" }, true],
        ["Ask the generals", {}, false],
        ["Pick a key for the cache", {}, false],
    ];
    for (const [index, [label, extra, masked]] of cases.entries()) {
        await session.deliver(prompt({ id: `ws:secret:${index}`, kind: "ask", label, requiresText: true, ...extra }));
        const type = await page.getByTestId("prompt-field").evaluate((field) => (field as HTMLInputElement).type);
        assert.equal(type, masked ? "password" : "textarea", label);
    }
    await session.deliver(prompt({ id: "ws:key", kind: "configure", label: "Save an API key", requiresText: true }));
    await session.posts();
    const field = page.getByTestId("prompt-field");
    await field.pressSequentially("sk-live-123");
    await page.waitForTimeout(400);
    assert.deepEqual(await session.posts(), [], "no draft of the secret goes to the app");
    await field.press("Enter");
    assert.deepEqual(await session.posts(), [{ type: "submitAction", text: "sk-live-123" }]);
});

test("the all-projects view lists waiting items of other projects and opens them", async () => {
    await session.deliver(fixture("all-projects"));
    await visible(["All projects", "Pick a title for the release post", "When should the orders migration run?"]);
    assert.equal(await page.getByTestId("project:all").getAttribute("aria-current"), "true");
    await clicks([
        ["waiting:human:shop:migrate", { type: "openProject", root: "/home/ada/shop" }],
        ["item:human:blog:title", { type: "select", id: "human:blog:title" }],
        ["close:/home/ada/shop", { type: "closeProject", root: "/home/ada/shop" }],
        ["project:/home/ada/archive", { type: "openProject", root: "/home/ada/archive" }],
    ]);
    assert.equal(await page.getByTestId("close:/home/ada/archive").count(), 0);
    await page.getByTestId("project:all").click();
    assert.deepEqual(await session.posts(), []);
});

test("settings with an update offered: install, approval, blocked notifications and errors", async () => {
    await session.deliver(fixture("settings-update"));
    await visible([
        "1.4.2",
        "Tessary 1.5.0 is ready to install",
        "Telemetry is disabled by this process’s environment.",
        "The system did not add Tessary to your login items: permission denied",
    ]);
    await clicks([
        ["install-update", { type: "installUpdate", version: "1.5.0" }],
        ["open-login-items", { type: "openSystemSettings", pane: "loginItems" }],
        ["open-notification-settings", { type: "openSystemSettings", pane: "notifications" }],
        ["switch:automaticUpdates", { type: "automaticUpdates", enabled: false }],
        ["check-updates", { type: "checkForUpdates" }],
        ["switch:launchAtLogin", { type: "launchAtLogin", enabled: false }],
        ["switch:notifications", { type: "notifications", enabled: true }],
        ["switch:telemetry", { type: "telemetry", enabled: true }],
        ["switch:menuBar", { type: "menuBar", enabled: true }],
        ["appearance:light", { type: "appearance", value: "light" }],
        ["reconnect", { type: "reconnect" }],
    ]);
    // The update chip leads to Settings, and posts nothing when already there.
    await page.getByTestId("update-chip").click();
    assert.deepEqual(await session.posts(), []);
    await session.deliver(variant(fixture("settings-update"), (doc) => (doc.section = "Work")));
    await clicks([["update-chip", { type: "section", value: "Settings" }]]);
    await session.deliver(fixture("settings-update"));
    // With the tray item off, the taskbar entry is the only way back and cannot be turned off.
    assert.ok(await page.getByTestId("switch:dock").isDisabled());
    // An offer that is not ready yet is shown through the updater.
    await session.deliver(
        variant(fixture("settings-update"), (doc) => {
            doc.availableUpdate = { version: "1.5.0", isReadyToInstall: false };
        }),
    );
    await clicks([["show-update", { type: "showUpdate" }]]);
    // Without an updater there is nothing to switch or check.
    await session.deliver(
        variant(fixture("settings-update"), (doc) => {
            doc.availableUpdate = null;
            doc.settings!.updates.configured = false;
        }),
    );
    assert.ok(await page.getByTestId("updates-off").isVisible());
    assert.equal(await page.getByTestId("check-updates").count(), 0);
    // A package-managed install says who updates it instead.
    await session.deliver(
        variant(fixture("settings-update"), (doc) => {
            doc.availableUpdate = null;
            doc.settings!.updates.configured = false;
            doc.settings!.updates.managedBySystem = true;
        }),
    );
    await visible(["Tessary was installed by the system's package manager, which keeps it up to date."]);
    assert.equal(await page.getByTestId("updates-off").count(), 0);
});

test("the taskbar entry can be hidden only while a tray host shows the tray item and the desktop allows it", async () => {
    const settings = (trayShown: boolean, taskbarHideable: boolean) =>
        variant(fixture("busy"), (doc) => {
            doc.section = "Settings";
            doc.settings!.mac.trayShown = trayShown;
            doc.settings!.mac.taskbarHideable = taskbarHideable;
        });
    const cases: { name: string; trayShown: boolean; taskbarHideable: boolean; dockHideable: boolean; note: string | null }[] = [
        { name: "no tray host", trayShown: false, taskbarHideable: true, dockHideable: false, note: "no-tray-host" },
        { name: "a desktop without taskbar hiding", trayShown: true, taskbarHideable: false, dockHideable: false, note: "taskbar-fixed" },
        { name: "a tray host shows the item", trayShown: true, taskbarHideable: true, dockHideable: true, note: null },
    ];
    for (const c of cases) {
        await session.deliver(settings(c.trayShown, c.taskbarHideable));
        assert.equal(await page.getByTestId("switch:dock").isDisabled(), !c.dockHideable, c.name);
        for (const note of ["no-tray-host", "taskbar-fixed"]) {
            assert.equal(await page.getByTestId(note).count(), note === c.note ? 1 : 0, `${c.name}: ${note}`);
        }
        // The tray item can always be turned off while the taskbar entry shows.
        assert.ok(await page.getByTestId("switch:menuBar").isEnabled(), c.name);
    }
    await clicks([["switch:dock", { type: "dock", enabled: false }]]);
});

test("settings say why WebKit's sandbox is off, and only while it is", async () => {
    const reason = "bwrap: No permissions to create a new namespace";
    for (const sandboxOff of [undefined, reason]) {
        await session.deliver(
            variant(fixture("busy"), (doc) => {
                doc.section = "Settings";
                if (sandboxOff) doc.settings!.mac.sandboxOff = sandboxOff;
            }),
        );
        await visible(["This computer"]);
        const note = page.getByTestId("sandbox-off");
        assert.equal(await note.count(), sandboxOff ? 1 : 0, String(sandboxOff));
        if (sandboxOff) assert.match(await note.innerText(), new RegExp(`sandbox start.*${reason}`, "s"));
    }
});

test("a portable bundle offers its menu entry once, and Settings adds or removes it", async () => {
    const withEntry = (section: WebWorkspaceState["section"], menuEntry: "unavailable" | "off" | "on" | undefined, offer: boolean) =>
        variant(fixture("busy"), (doc) => {
            doc.section = section;
            if (menuEntry === undefined) delete doc.settings!.mac.menuEntry;
            else doc.settings!.mac.menuEntry = menuEntry;
            doc.settings!.mac.menuEntryOffer = offer;
        });
    // The offer shows above every section while the app offers it, and only then.
    const cases: { name: string; menuEntry: "unavailable" | "off" | "on" | undefined; offer: boolean; row: boolean; checked?: boolean }[] = [
        { name: "first start of a portable bundle", menuEntry: "off", offer: true, row: true, checked: false },
        { name: "a portable bundle offered before", menuEntry: "off", offer: false, row: true, checked: false },
        { name: "a portable bundle with its entry", menuEntry: "on", offer: false, row: true, checked: true },
        { name: "the Debian package", menuEntry: "unavailable", offer: false, row: false },
        { name: "an app that does not say", menuEntry: undefined, offer: false, row: false },
    ];
    for (const c of cases) {
        for (const section of ["Work", "Settings"] as const) {
            await session.deliver(withEntry(section, c.menuEntry, c.offer));
            assert.equal(await page.getByTestId("menu-entry-offer").count(), c.offer ? 1 : 0, `${c.name} in ${section}`);
        }
        assert.equal(await page.getByTestId("switch:menuEntry").count(), c.row ? 1 : 0, c.name);
        if (c.row) {
            assert.equal(await page.getByTestId("switch:menuEntry").getAttribute("aria-checked"), String(c.checked), c.name);
        }
    }
    await session.deliver(withEntry("Work", "off", true));
    await clicks([
        ["add-menu-entry", { type: "menuEntry", enabled: true }],
        ["dismiss-menu-entry-offer", { type: "dismissMenuEntryOffer" }],
    ]);
    await session.deliver(withEntry("Settings", "off", false));
    await clicks([["switch:menuEntry", { type: "menuEntry", enabled: true }]]);
    await session.deliver(withEntry("Settings", "on", false));
    await clicks([["switch:menuEntry", { type: "menuEntry", enabled: false }]]);
});

test("the log marks lines seen with an ISO 8601 time, once per newest line", async () => {
    await session.deliver(fixture("busy"));
    await page.getByTestId("work-tab:log").click();
    // The mark is posted by an effect after the log view renders, which a
    // loaded machine may run a little after the click returns.
    await page.waitForFunction(() => (window as unknown as { __posts: unknown[] }).__posts.length > 0);
    const posts = await session.posts();
    assert.equal(posts.length, 1);
    const mark = posts[0]!;
    assert.equal(mark.type, "logsSeen");
    assert.equal(mark.repository, "/home/ada/shop");
    assert.match(String(mark.at), /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    // Lines newer than the mark held when the view opened stay marked as new.
    assert.equal(await page.locator(".log-new").count(), 2);
    // The app answers with the new mark; nothing more is posted for the same lines.
    await session.deliver(variant(fixture("busy"), (doc) => (doc.logsSeenAt = String(mark.at))));
    assert.deepEqual(await session.posts(), []);
    await page.getByTestId("work-tab:sketchbook").click();
    await visible(["Retry failed payments", "A month of making things", "Tidy the checkout tests"]);
    await page.getByTestId("work-tab:items").click();
});

test("panes resize from the keyboard within 0.2 to 0.8 and tell the app once", async () => {
    await session.deliver(variant(fixture("busy"), (doc) => (doc.workspaceSizes = { binary: 0.79, human: 0.21 })));
    await page.getByTestId("splitter:binary").focus();
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    await page.getByTestId("splitter:human").focus();
    await page.keyboard.press("ArrowUp");
    await page.waitForTimeout(400);
    assert.deepEqual(await session.posts(), [
        { type: "workspaceSize", name: "binary", value: 0.8 },
        { type: "workspaceSize", name: "human", value: 0.2 },
    ]);
});

test("a pane dragged past its limit stops at the limit", async () => {
    await session.deliver(fixture("busy"));
    const handle = page.getByTestId("splitter:binary");
    const box = (await handle.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + 200);
    await page.mouse.down();
    await page.mouse.move(5, box.y + 200, { steps: 4 });
    await page.mouse.up();
    assert.deepEqual(await session.posts(), [{ type: "workspaceSize", name: "binary", value: 0.2 }]);
});
