// Measures how long the page takes from window.tessaryReceive to the next
// painted frame, in Debian's Chromium, for a busy document (300 agent items of
// 50 events each) and for the same document with one field changed. Run by
// hand; nothing here asserts a time.
//
//   node bench/receive.mjs [--web DIR] [--runs N]

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const option = (name, fallback) => {
    const index = process.argv.indexOf(name);
    return index === -1 ? fallback : process.argv[index + 1];
};
const webDir = resolve(option("--web", join(here, "..", "dist", "Web")));
const runs = Number(option("--runs", "20"));

function busyDocument() {
    const agents = [];
    for (let index = 0; index < 300; index++) {
        const id = index % 10 === 0 ? `general:g${index}` : `agent:${index}`;
        const events = [];
        for (let event = 0; event < 50; event++) {
            const at = new Date(Date.UTC(2025, 2, 4, 8, 0, 0) + (index * 50 + event) * 1000).toISOString();
            events.push({ id: `e${event}`, at, kind: "step", role: event % 2 ? "agent" : "user", text: `Step ${event} of item ${index}: edited a file and ran the tests` });
        }
        agents.push({
            id,
            title: `Agent item ${index}`,
            status: index % 3 ? "Running" : "Finished",
            kind: index % 10 === 0 ? "general" : "task",
            state: "marching",
            psw: { problem: "A problem", solution: "A solution", watch: "Something to watch" },
            details: [{ label: "Marching in", value: "5 min" }],
            actions: [{ id: `${id}:stop`, label: "Stop", kind: "stop" }],
            insight: { itemId: id, activity: "Working", updatedAt: events[49].at, thread: events.slice(0, 25), feed: events.slice(25) },
        });
    }
    return {
        actionText: "",
        availableUpdate: null,
        error: null,
        isBusy: false,
        isConnected: true,
        isLoading: false,
        logsSeenAt: null,
        notice: null,
        pendingAction: null,
        repository: "/home/ada/shop",
        section: "Work",
        selectedID: agents[0].id,
        settings: {
            mac: { appearance: "light", dock: true, launchAtLogin: "off", menuBar: true, notifications: false, notificationsBlocked: false },
            telemetry: { available: true, enabled: false, saving: false },
            updates: { automatic: false, canCheck: false, configured: false },
            version: "bench",
        },
        setupVisible: false,
        snapshot: {
            version: 1,
            readAt: "2025-03-04T09:15:00Z",
            repo: { root: "/home/ada/shop", name: "shop" },
            humans: [],
            agents,
            patterns: [],
            connectors: [],
            actions: [],
            notes: [],
        },
        workspaceSizes: {},
    };
}

// Runs in the page: hands the parsed document over as the app's delivery
// script does, then waits for the frame after the render to be painted.
async function measure(text) {
    const state = JSON.parse(text);
    const start = performance.now();
    window.tessaryReceive(state);
    const rendered = performance.now();
    await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    return { render: rendered - start, painted: performance.now() - start };
}

function summary(samples, key) {
    const sorted = samples.map((sample) => sample[key]).sort((a, b) => a - b);
    const median = sorted[Math.floor(sorted.length / 2)];
    return `median ${median.toFixed(1)} ms, worst ${sorted[sorted.length - 1].toFixed(1)} ms`;
}

const profile = mkdtempSync(join(tmpdir(), "tessary-chromium-"));
const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    viewport: { width: 1120, height: 880 },
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
try {
    const page = await context.newPage();
    await page.addInitScript(() => {
        window.webkit = { messageHandlers: { tessary: { postMessage() {} } } };
    });
    await page.goto(pathToFileURL(join(webDir, "index.html")).href);
    const doc = busyDocument();
    const texts = [JSON.stringify(doc), JSON.stringify({ ...doc, notice: "Started one thing" })];
    console.log(`document: ${(texts[0].length / 1024).toFixed(0)} KiB, 300 agent items of 50 events`);

    const full = [];
    const oneField = [];
    for (let run = 0; run < runs; run++) {
        // A fresh page state each time, so the first document is drawn from scratch.
        await page.evaluate(() => window.tessaryReceive({ section: "Settings", actionText: "", workspaceSizes: {}, settings: null, snapshot: null }));
        full.push(await page.evaluate(measure, texts[0]));
        oneField.push(await page.evaluate(measure, texts[run % 2 ? 0 : 1]));
    }
    console.log(`full document:    to render ${summary(full, "render")}; to painted frame ${summary(full, "painted")}`);
    console.log(`one field changed: to render ${summary(oneField, "render")}; to painted frame ${summary(oneField, "painted")}`);
} finally {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
}
