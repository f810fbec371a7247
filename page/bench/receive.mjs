// Measures how long the page takes from window.tessaryReceive to the next
// painted frame, in Debian's Chromium, for a busy document (300 agent items of
// 50 events each) and for the same document with one field changed. Run by
// hand; nothing here asserts a time.
//
// Three figures per case:
// - to render: the receive call alone (building and diffing the views, DOM writes);
// - to painted frame: from the call until the frame that shows it has been
//   painted. A document lands anywhere in a frame, so this includes waiting
//   for the next frame to begin, up to one display refresh (16.7 ms);
// - frame work: the same with the document handed over at the start of a
//   frame, so it is the page's own cost: the call plus style, layout, paint
//   and commit of that frame, without the wait.
//
// With --cpu it also records a trace and reports, per receive, the call's
// clock time and then the main thread's own CPU time in style, layout,
// pre-paint, paint, layerize and commit of the frames that follow. Unlike the
// clock times above, the CPU times hardly move when other programs load the
// machine. The call is timed there on a quieter heap than above (the texts
// are handed to the page once), so it sees fewer collections.
//
//   node bench/receive.mjs [--web DIR] [--runs N] [--cpu]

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
const cpu = process.argv.includes("--cpu");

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
            mac: { appearance: "light", dock: true, launchAtLogin: "off", menuBar: true, notifications: false, notificationsBlocked: false, taskbarHideable: true, trayShown: true },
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

// Runs in the page: hands the document over at the start of a frame, whose
// style, layout and paint then follow in the same task, and waits for the task
// after it.
async function measureFrame(text) {
    const state = JSON.parse(text);
    return new Promise((done) =>
        requestAnimationFrame(() => {
            const start = performance.now();
            window.tessaryReceive(state);
            setTimeout(() => done({ frame: performance.now() - start }), 0);
        }),
    );
}

// Runs in the page: one series of marked receives for the trace. Each starts
// on a quiet page and ends two frames later, when the frames that show the
// document are done.
async function markedSeries({ blank, texts, runs }) {
    const frame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    for (let run = 0; run < runs; run++) {
        window.tessaryReceive(JSON.parse(blank));
        await frame();
        for (const [kind, text] of [["full", texts[0]], ["one", texts[1]], ["one", texts[0]]]) {
            await frame();
            const state = JSON.parse(text);
            const name = `${kind}:${run}:${text === texts[0] ? 0 : 1}`;
            performance.mark(`start ${name}`);
            window.tessaryReceive(state);
            performance.mark(`rendered ${name}`);
            await frame();
            await frame();
            performance.mark(`end ${name}`);
        }
    }
}

const PHASES = ["UpdateLayoutTree", "Layout", "PrePaint", "Paint", "Layerize", "Commit"];

/** Per receive: the call's time, and the main thread's CPU time in each phase until the end mark. */
function cpuSamples(trace) {
    const events = JSON.parse(trace.toString()).traceEvents;
    const marks = new Map(events.filter((event) => event.cat.includes("user_timing")).map((event) => [event.name, event]));
    const samples = { full: [], one: [] };
    for (const [name, start] of marks) {
        if (!name.startsWith("start ")) continue;
        const id = name.slice("start ".length);
        const rendered = marks.get(`rendered ${id}`);
        const end = marks.get(`end ${id}`);
        if (!rendered || !end) continue;
        const sample = { render: (rendered.ts - start.ts) / 1000 };
        const counted = {};
        for (const event of events) {
            if (event.ph !== "X" || event.tid !== start.tid || event.ts < start.ts || event.ts >= end.ts) continue;
            if (!PHASES.includes(event.name) || event.ts < (counted[event.name] ?? 0)) continue; // nested in one counted
            counted[event.name] = event.ts + event.dur;
            sample[event.name] = (sample[event.name] ?? 0) + (event.tdur ?? event.dur) / 1000;
        }
        sample.frames = PHASES.reduce((sum, phase) => sum + (sample[phase] ?? 0), 0);
        sample.total = sample.render + sample.frames;
        samples[id.split(":")[0]].push(sample);
    }
    return samples;
}

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)] ?? 0;
}

function cpuReport(samples) {
    const column = (key) => median(samples.map((sample) => sample[key] ?? 0)).toFixed(1);
    const phases = PHASES.map((phase) => `${phase} ${column(phase)}`).join(", ");
    return `call ${column("render")} + frames ${column("frames")} (${phases}) = ${column("total")} ms (medians)`;
}

function summary(samples, key) {
    const sorted = samples.map((sample) => sample[key]).sort((a, b) => a - b);
    const median = sorted[Math.floor(sorted.length / 2)];
    return `median ${median.toFixed(1)} ms, worst ${sorted[sorted.length - 1].toFixed(1)} ms`;
}

const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
try {
    const page = await browser.newPage({ viewport: { width: 1120, height: 880 } });
    await page.addInitScript(() => {
        window.webkit = { messageHandlers: { tessary: { postMessage() {} } } };
    });
    await page.goto(pathToFileURL(join(webDir, "index.html")).href);
    const doc = busyDocument();
    const texts = [JSON.stringify(doc), JSON.stringify({ ...doc, notice: "Started one thing" })];
    console.log(`document: ${(texts[0].length / 1024).toFixed(0)} KiB, 300 agent items of 50 events`);

    // Another section and no snapshot, with the same settings (a change of
    // theme would restyle the whole page and be measured with the document),
    // so the next document draws Work from scratch.
    const blank = JSON.stringify({ ...doc, section: "Settings", snapshot: null });
    const full = [];
    const oneField = [];
    for (let run = 0; run < runs; run++) {
        for (const timing of [measure, measureFrame]) {
            await page.evaluate(async (text) => {
                window.tessaryReceive(JSON.parse(text));
                await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
            }, blank);
            full.push(await page.evaluate(timing, texts[0]));
            oneField.push(await page.evaluate(timing, texts[1]));
            oneField.push(await page.evaluate(timing, texts[0]));
        }
    }
    const report = (samples) =>
        `to render ${summary(samples.filter((s) => "render" in s), "render")}; ` +
        `to painted frame ${summary(samples.filter((s) => "painted" in s), "painted")}; ` +
        `frame work ${summary(samples.filter((s) => "frame" in s), "frame")}`;
    console.log(`full document:     ${report(full)}`);
    console.log(`one field changed: ${report(oneField)}`);

    if (cpu) {
        await browser.startTracing(page, { categories: ["devtools.timeline", "blink.user_timing", "disabled-by-default-devtools.timeline"] });
        await page.evaluate(markedSeries, { blank, texts, runs });
        const samples = cpuSamples(await browser.stopTracing());
        console.log(`main-thread CPU, full document:     ${cpuReport(samples.full)}`);
        console.log(`main-thread CPU, one field changed: ${cpuReport(samples.one)}`);
    }
} finally {
    await browser.close();
}
