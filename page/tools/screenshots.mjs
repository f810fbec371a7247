// Takes screenshots of every section, light and dark, at the two window sizes
// the page is designed for, from the test fixtures. For looking at the page;
// the pictures stay out of the repository.
//
//   node tools/screenshots.mjs [--web DIR] [--out DIR]

import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const option = (name, fallback) => {
    const index = process.argv.indexOf(name);
    return index === -1 ? fallback : resolve(process.argv[index + 1]);
};
const webDir = option("--web", join(here, "..", "dist", "Web"));
const outDir = option("--out", join(tmpdir(), "tessary-screens"));
mkdirSync(outDir, { recursive: true });

const fixture = (name) => JSON.parse(readFileSync(join(here, "..", "tests", "fixtures", `${name}.json`), "utf8"));

const SECTIONS = ["Work", "Generals", "Patterns", "Connectors", "How to", "Settings"];
const shots = [];
for (const section of SECTIONS) shots.push({ name: `busy-${section}`, doc: { ...fixture("busy"), section } });
shots.push({ name: "empty", doc: fixture("empty") });
shots.push({ name: "error-pending", doc: fixture("error-pending") });
shots.push({ name: "all-projects", doc: fixture("all-projects") });
shots.push({ name: "settings-update", doc: fixture("settings-update") });
shots.push({ name: "loading", doc: { ...fixture("empty"), snapshot: null, isLoading: true, isConnected: true } });

const profile = mkdtempSync(join(tmpdir(), "tessary-chromium-"));
const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
try {
    const page = await context.newPage();
    // Chromium would hand the app's private scheme to the desktop; show a
    // blank frame instead.
    await page.addInitScript(() => {
        const source = Object.getOwnPropertyDescriptor(HTMLIFrameElement.prototype, "src");
        Object.defineProperty(HTMLIFrameElement.prototype, "src", {
            configurable: true,
            get() {
                return source.get.call(this);
            },
            set(value) {
                source.set.call(this, String(value).startsWith("tessary-page:") ? "about:blank" : value);
            },
        });
        window.webkit = { messageHandlers: { tessary: { postMessage() {} } } };
    });
    await page.goto(pathToFileURL(join(webDir, "index.html")).href);
    for (const [width, height] of [
        [1120, 880],
        [740, 650],
    ]) {
        await page.setViewportSize({ width, height });
        for (const theme of ["light", "dark"]) {
            for (const shot of shots) {
                const doc = structuredClone(shot.doc);
                doc.settings.mac.appearance = theme;
                await page.evaluate((state) => window.tessaryReceive(state), doc);
                await page.evaluate(() => document.fonts.ready);
                await page.screenshot({ path: join(outDir, `${shot.name}-${theme}-${width}.png`) });
            }
        }
    }
} finally {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
}
console.log(`Screenshots in ${outDir}`);
