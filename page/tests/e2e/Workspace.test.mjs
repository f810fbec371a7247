// The window shows the workspace the engine serves, section by section, and
// the appearance switch in Settings turns the page light and dark.

import assert from "node:assert/strict";
import { test } from "node:test";
import { byTestId, click, eventually, pageText, textOf, waitForText, waitForWorkspace, withApp } from "./harness.mjs";
import { busyWorkspace } from "./workspace.mjs";

// What each section shows from the scripted workspace.
const sections = [
    ["Work", ["Pick a retry policy for failed card payments", "Nightly build is green again"]],
    ["Generals", ["checkout", "search", "Checkout reliability"]],
    ["Patterns", ["Bug hunt", "Release notes"]],
    ["Connectors", ["GitHub", "Google Cloud", "Sentry"]],
    ["How to", []],
    ["Settings", ["Appearance"]],
];

// The page's background, as the relative luminance of its colour (0 black, 1 white).
const backgroundLuminance = () => {
    const color = getComputedStyle(document.body).backgroundColor;
    const [r, g, b] = color.match(/[\d.]+/g).slice(0, 3).map(Number);
    const linear = (value) => {
        const c = value / 255;
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
};

test("every section shows what the engine serves, in light and in dark", async () => {
    await withApp("workspace-sections", { workspace: (root) => busyWorkspace(root) }, async (app) => {
        const { driver } = app;
        await waitForWorkspace(app);
        await waitForText(app, "section-title", "Work");
        assert.match(await pageText(app), /Ledger/, "the sidebar names the engine's folder");

        for (const theme of ["light", "dark"]) {
            await click(app, "section:Settings");
            await click(app, `appearance:${theme}`);
            // The choice goes to the app, which sends it back in the next
            // document: only then does the page take it.
            await eventually(`the ${theme} theme`, async () =>
                (await driver.executeScript("return document.documentElement.dataset.theme")) === theme,
            );
            const luminance = await driver.executeScript(`return (${backgroundLuminance})()`);
            if (theme === "light") assert.ok(luminance > 0.6, `light background, luminance ${luminance}`);
            else assert.ok(luminance < 0.1, `dark background, luminance ${luminance}`);

            for (const [section, texts] of sections) {
                await click(app, `section:${section}`);
                await waitForText(app, "section-title", section);
                const current = await driver.findElement(byTestId(`section:${section}`)).getAttribute("aria-current");
                assert.equal(current, "page", `${section} is the current section`);
                for (const text of texts) {
                    // Headings are set in capitals by the style sheet.
                    await eventually(`${section} to show "${text}"`, async () =>
                        (await pageText(app)).toLowerCase().includes(text.toLowerCase()),
                    );
                }
            }
        }
        assert.equal(await textOf(app, "error"), null, "no error on the way");
    });
});
