// Measures how the page copes with one huge text: the busy fixture with one
// waiting item whose title is 5 MB of words, whose problem is one unbroken
// word of 200,000 characters and whose thread holds a 1 MB message. Run by
// hand in Debian's Chromium; nothing here asserts a time.
//
// Figures, each from the start of the step to the next painted frame:
// - draw: the first document, with the huge item selected;
// - a click on another item's row, answered as the app answers it (a document
//   with that item selected);
// - a click back on the huge item's row;
// - a click on another section and one back to Work;
// - the button that shows more of the huge title, where the page offers one.
// It also reports the renderer's JavaScript heap after each run.
//
// Then, for each place below, the first draw of the busy fixture with one
// text of --unbroken megabytes without a space in that place (the playbook's
// figure includes the press that opens it).
//
//   node bench/longtext.mjs [--web DIR] [--runs N] [--megabytes N] [--unbroken N]

import { readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const option = (name, fallback) => {
    const index = process.argv.indexOf(name);
    return index === -1 ? fallback : process.argv[index + 1];
};
const webDir = resolve(option("--web", join(here, "..", "dist", "Web")));
const runs = Number(option("--runs", "3"));
const megabytes = Number(option("--megabytes", "5"));
const unbroken = "x".repeat(Number(option("--unbroken", "3")) * 1_000_000);

// Where one unbroken text goes, the section that shows it, and a control that
// must be pressed to show it.
const PLACES = [
    ["notice", (doc) => (doc.notice = unbroken)],
    ["error", (doc) => (doc.error = unbroken)],
    ["a row's status", (doc) => (doc.snapshot.humans[1].status = unbroken)],
    ["an action's label", (doc) => (doc.snapshot.humans[0].actions[0].label = unbroken)],
    ["the state pill", (doc) => (doc.snapshot.humans[0].state = unbroken)],
    ["the kind", (doc) => (doc.snapshot.humans[0].kind = unbroken)],
    ["a project's name", (doc) => (doc.snapshot.projects[1].name = unbroken)],
    ["a playbook", (doc) => ((doc.snapshot.patterns[0].playbook.text = unbroken), (doc.section = "Patterns")), "playbook:bugfix"],
    ["a pattern's summary", (doc) => ((doc.snapshot.patterns[0].description = unbroken), (doc.section = "Patterns"))],
    ["a connector's summary", (doc) => ((doc.snapshot.connectors[0].summary = unbroken), (doc.section = "Connectors"))],
];

function hugeDocument() {
    const doc = JSON.parse(readFileSync(join(here, "..", "tests", "fixtures", "busy.json"), "utf8"));
    const huge = doc.snapshot.humans[0];
    const words = "the payment retry queue drops a card after one failed try ";
    huge.title = words.repeat(Math.ceil((megabytes * 1_000_000) / words.length)).slice(0, megabytes * 1_000_000);
    huge.psw.problem = "x".repeat(200_000);
    huge.insight.thread.push({ id: "huge", kind: "message", role: "agent", text: "log ".repeat(250_000) });
    doc.selectedID = huge.id;
    return doc;
}

// Runs in the page: the app's delivery, then the frame after it is painted.
async function draw(text) {
    const start = performance.now();
    window.tessaryReceive(JSON.parse(text));
    await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    return performance.now() - start;
}

// Runs in the page: a click on a control and the app's answer to what it
// posted (or none), until the frame after it is painted.
async function click([testid, answer]) {
    const start = performance.now();
    document.querySelector(`[data-testid="${CSS.escape(testid)}"]`).click();
    if (answer) window.tessaryReceive(JSON.parse(answer));
    await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    return performance.now() - start;
}

function summary(values) {
    const sorted = [...values].sort((a, b) => a - b);
    const median = sorted[Math.floor(sorted.length / 2)];
    return `median ${median.toFixed(0)} ms, worst ${sorted[sorted.length - 1].toFixed(0)} ms`;
}

const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--enable-precise-memory-info"],
});
try {
    const doc = hugeDocument();
    const huge = doc.snapshot.humans[0].id;
    const other = doc.snapshot.humans[1].id;
    const text = JSON.stringify(doc);
    const otherSelected = JSON.stringify({ ...doc, selectedID: other });
    const generals = JSON.stringify({ ...doc, section: "Generals" });
    console.log(`document: ${(text.length / 1_000_000).toFixed(1)} MB, a title of ${megabytes} MB`);

    const steps = {
        draw: [],
        "select another item": [],
        "select the huge item": [],
        "switch to Generals": [],
        "switch back to Work": [],
        "show more of the title": [],
    };
    const heaps = [];
    for (let run = 0; run < runs; run++) {
        const page = await browser.newPage({ viewport: { width: 1120, height: 880 } });
        await page.addInitScript(() => {
            window.webkit = { messageHandlers: { tessary: { postMessage() {} } } };
        });
        await page.goto(pathToFileURL(join(webDir, "index.html")).href);
        steps.draw.push(await page.evaluate(draw, text));
        steps["select another item"].push(await page.evaluate(click, [`item:${other}`, otherSelected]));
        steps["select the huge item"].push(await page.evaluate(click, [`item:${huge}`, text]));
        steps["switch to Generals"].push(await page.evaluate(click, ["section:Generals", generals]));
        steps["switch back to Work"].push(await page.evaluate(click, ["section:Work", text]));
        if (await page.locator('[data-testid="show-all:title"]').count()) {
            steps["show more of the title"].push(await page.evaluate(click, ["show-all:title", null]));
        }
        heaps.push(await page.evaluate(() => performance.memory.usedJSHeapSize / 1_000_000));
        await page.close();
    }
    for (const [name, values] of Object.entries(steps)) {
        if (values.length > 0) console.log(`${name.padEnd(22)} ${summary(values)}`);
    }
    console.log(`JavaScript heap after a run: ${heaps.map((heap) => heap.toFixed(0)).join(", ")} MB`);

    console.log(`first draw with ${unbroken.length / 1_000_000} MB without a space in one place:`);
    for (const [name, place, open] of PLACES) {
        const doc = JSON.parse(readFileSync(join(here, "..", "tests", "fixtures", "busy.json"), "utf8"));
        place(doc);
        const text = JSON.stringify(doc);
        const times = [];
        for (let run = 0; run < runs; run++) {
            const page = await browser.newPage({ viewport: { width: 1120, height: 880 } });
            await page.addInitScript(() => {
                window.webkit = { messageHandlers: { tessary: { postMessage() {} } } };
            });
            await page.goto(pathToFileURL(join(webDir, "index.html")).href);
            let time = await page.evaluate(draw, text);
            if (open) time += await page.evaluate(click, [open, null]);
            times.push(time);
            await page.close();
        }
        console.log(`  ${name.padEnd(22)} ${summary(times)}`);
    }
} finally {
    await browser.close();
}
