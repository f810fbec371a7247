// A portable bundle (the build's own bundle folder is one) offers its menu
// entry at the first start: adding it writes the desktop entry and the icons
// into the user's data folder, Settings removes exactly those again, and the
// next start offers nothing.

import assert from "node:assert/strict";
import { readdirSync, readFileSync, realpathSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { test } from "node:test";
import { click, eventually, find, textOf, waitForWorkspace, withApp } from "./harness.mjs";
import { busyWorkspace } from "./workspace.mjs";

const ENTRY = "applications/app.tessary.Tessary.desktop";
const ICONS = ["icons/hicolor/scalable/apps/app.tessary.Tessary.svg", "icons/hicolor/symbolic/apps/app.tessary.Tessary-symbolic.svg"];

// Every file under `folder`, relative to it.
function filesUnder(folder, base = folder) {
    return readdirSync(folder)
        .flatMap((name) => {
            const path = join(folder, name);
            return statSync(path).isDirectory() ? filesUnder(path, base) : [relative(base, path)];
        })
        .sort();
}

async function offerCount(app) {
    return app.driver.executeScript('return document.querySelectorAll("[data-testid=menu-entry-offer]").length');
}

test("the first start offers the menu entry; adding and removing it touch only its files", async () => {
    await withApp("menu-entry", { workspace: (root) => busyWorkspace(root) }, async (app) => {
        const dataHome = join(app.root, "data");
        await waitForWorkspace(app);
        await find(app, "menu-entry-offer");
        const before = filesUnder(dataHome);
        await click(app, "add-menu-entry");
        await eventually("the entry and its icons", () => [ENTRY, ...ICONS].every((file) => filesUnder(dataHome).includes(file)));
        assert.deepEqual(filesUnder(dataHome), [...before, ENTRY, ...ICONS].sort());
        const entry = readFileSync(join(dataHome, ENTRY), "utf8");
        const program = join(realpathSync(process.env.TESSARY_E2E_BUNDLE), "tessary-desktop");
        assert.ok(entry.split("\n").includes(`Exec="${program}"`), entry);
        assert.match(entry, /^Icon=app\.tessary\.Tessary$/m);
        await eventually("the offer to go", async () => (await offerCount(app)) === 0);
        // Remembered in the settings file, so it is not offered again.
        const settings = JSON.parse(readFileSync(join(app.configHome, "tessary", "defaults.json"), "utf8"));
        assert.equal(settings["Tessary.menuEntryOffered"], true);

        await click(app, "section:Settings");
        await eventually("the switch to show the entry", async () => (await textOf(app, "menu-entry")) !== null);
        const shown = await app.driver.executeScript('return document.querySelector("[data-testid=\\"switch:menuEntry\\"]").getAttribute("aria-checked")');
        assert.equal(shown, "true");
        await click(app, "switch:menuEntry");
        await eventually("the entry and its icons to go", () => filesUnder(dataHome).join("\n") === before.join("\n"));
    });
});

test("a later start offers nothing, and Settings still has the switch", async () => {
    await withApp("menu-entry-later", { workspace: (root) => busyWorkspace(root), settings: { "Tessary.menuEntryOffered": true } }, async (app) => {
        await waitForWorkspace(app);
        assert.equal(await offerCount(app), 0);
        await click(app, "section:Settings");
        await find(app, "switch:menuEntry");
        assert.equal(await offerCount(app), 0);
    });
});
