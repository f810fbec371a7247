// Drives the built app through WebKitGTK's WebDriver server: the real window,
// the built page inside the app's own web view, the real page channel and the
// reference engine. Each test gets a folder of its own with a scripted
// workspace (FOLDER/.tessary/workspace.json), a settings home, an engine home
// and a desktop data folder, all under one temporary folder.
//
// The engine runs through a small wrapper that records each request line the
// app writes to it and each engine's process id, so a test can tell what
// reached the engine and end the engine it is talking to.
//
// Run under a display and a session bus (ctest does, through
// scripts/test.sh). TESSARY_E2E_BUNDLE names the bundle folder (build/Tessary
// by default) and TESSARY_E2E_SCREENSHOTS where failures leave a screenshot.

import { spawn, execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { By, Capabilities, WebDriver, until } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";

export { By, until };

const here = dirname(fileURLToPath(import.meta.url));
const bundle = resolve(process.env.TESSARY_E2E_BUNDLE ?? join(here, "..", "..", "..", "build", "Tessary"));
const screenshots = resolve(process.env.TESSARY_E2E_SCREENSHOTS ?? join(bundle, "..", "e2e-screenshots"));
const driverProgram = process.env.TESSARY_WEBDRIVER ?? "/usr/bin/WebKitWebDriver";

// The machine is small and shared: waits are generous, and only ever end a
// wait early when what they wait for shows.
export const WAIT_MS = 30_000;

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

async function freePort() {
    const server = createServer();
    await new Promise((done) => server.listen(0, "127.0.0.1", done));
    const { port } = server.address();
    await new Promise((done) => server.close(done));
    return port;
}

async function waitForServer(url, process) {
    const deadline = Date.now() + WAIT_MS;
    while (Date.now() < deadline) {
        if (process.exitCode !== null) throw new Error(`${driverProgram} ended with status ${process.exitCode}`);
        try {
            const answer = await fetch(`${url}/status`);
            if (answer.ok) return;
        } catch {
            // Not listening yet.
        }
        await sleep(100);
    }
    throw new Error(`${driverProgram} did not answer at ${url}`);
}

// Polls `probe` until it returns something other than undefined, null or
// false, and returns that; fails with `what` after the deadline.
export async function eventually(what, probe, timeout = WAIT_MS) {
    const deadline = Date.now() + timeout;
    let last;
    for (;;) {
        try {
            const value = await probe();
            if (value !== undefined && value !== null && value !== false) return value;
            last = value;
        } catch (error) {
            last = error;
        }
        if (Date.now() > deadline) {
            const detail = last instanceof Error ? last.message : JSON.stringify(last);
            throw new Error(`timed out waiting for ${what} (last: ${detail})`);
        }
        await sleep(150);
    }
}

function writeExecutable(path, text) {
    writeFileSync(path, text);
    chmodSync(path, 0o755);
}

// A desktop handler for web addresses that only writes each address it is
// given to a file: the test's stand-in for the browser.
function installBrowserStandIn(dataHome, configHome, record) {
    const applications = join(dataHome, "applications");
    mkdirSync(applications, { recursive: true });
    const recorder = join(dataHome, "record-address.sh");
    writeExecutable(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
    writeFileSync(
        join(applications, "tessary-e2e-browser.desktop"),
        [
            "[Desktop Entry]",
            "Type=Application",
            "Name=Address recorder",
            `Exec=${recorder} %u`,
            "MimeType=x-scheme-handler/http;x-scheme-handler/https;",
            "NoDisplay=true",
            "",
        ].join("\n"),
    );
    mkdirSync(configHome, { recursive: true });
    writeFileSync(
        join(configHome, "mimeapps.list"),
        "[Default Applications]\nx-scheme-handler/http=tessary-e2e-browser.desktop\nx-scheme-handler/https=tessary-e2e-browser.desktop\n",
    );
}

export function writeWorkspace(folder, workspace) {
    mkdirSync(join(folder, ".tessary"), { recursive: true });
    const text = typeof workspace === "string" ? workspace : JSON.stringify(workspace, null, 2);
    writeFileSync(join(folder, ".tessary", "workspace.json"), text);
}

/**
 * Starts WebKitWebDriver and, through a new session, the app in automation
 * mode on a fresh folder. `workspace` is the folder's workspace file (an
 * object, text for a broken one, or a function of the test's temporary
 * folder that returns either); `settings` is written as the app's
 * settings file and `prepare({root, folder, engineHome})` runs before it
 * starts.
 */
export async function startApp({ workspace, settings, prepare, environment = {} } = {}) {
    const root = mkdtempSync(join(tmpdir(), "tessary-e2e-"));
    const folder = join(root, "folder");
    const home = join(root, "home");
    const configHome = join(home, ".config");
    const dataHome = join(root, "data");
    const engineHome = join(root, "engine-home");
    for (const path of [folder, home, configHome, dataHome, engineHome]) mkdirSync(path, { recursive: true });
    // A workspace may need the test's folder (for files it names).
    if (typeof workspace === "function") workspace = workspace(root);
    if (workspace !== undefined) writeWorkspace(folder, workspace);
    if (settings) {
        mkdirSync(join(configHome, "tessary"), { recursive: true });
        writeFileSync(join(configHome, "tessary", "defaults.json"), JSON.stringify(settings));
    }
    prepare?.({ root, folder, engineHome });
    const opened = join(root, "opened-addresses.txt");
    installBrowserStandIn(dataHome, configHome, opened);

    const requests = join(root, "engine-requests.jsonl");
    const enginePids = join(root, "engine-pids.txt");
    const engineWrapper = join(root, "engine.sh");
    // The engine takes this process's place (exec), so its recorded id is
    // the engine's own; tee copies what the app writes on the way in.
    writeExecutable(
        engineWrapper,
        [
            "#!/bin/bash",
            `echo $$ >> '${enginePids}'`,
            `exec '${join(bundle, "Resources", "tessary")}' "$@" < <(exec tee -a '${requests}')`,
            "",
        ].join("\n"),
    );
    const appPid = join(root, "app-pid.txt");
    const appWrapper = join(root, "app.sh");
    writeExecutable(appWrapper, `#!/bin/sh\necho $$ > '${appPid}'\nexec '${join(bundle, "tessary-desktop")}' "$@"\n`);

    const port = await freePort();
    const url = `http://127.0.0.1:${port}`;
    const server = spawn(driverProgram, [`--port=${port}`, "--host=127.0.0.1"], {
        stdio: ["ignore", "inherit", "inherit"],
        env: {
            ...process.env,
            HOME: home,
            XDG_CONFIG_HOME: configHome,
            XDG_DATA_HOME: dataHome,
            XDG_CACHE_HOME: join(home, ".cache"),
            XDG_STATE_HOME: join(home, ".local", "state"),
            TESSARY_HOME: engineHome,
            TESSARY_TELEMETRY_DISABLED: "1",
            ...environment,
        },
    });
    const app = {
        root,
        folder,
        configHome,
        engineHome,
        driver: null,
        server,
        /** Each request line the engines of this test received, parsed. */
        requests() {
            if (!existsSync(requests)) return [];
            return readFileSync(requests, "utf8")
                .split("\n")
                .filter((line) => line.trim())
                .map((line) => JSON.parse(line));
        },
        /** The process ids of the engines started so far, oldest first. */
        enginePids() {
            if (!existsSync(enginePids)) return [];
            return readFileSync(enginePids, "utf8").split("\n").filter(Boolean).map(Number);
        },
        /** The addresses handed to the desktop's browser. */
        openedAddresses() {
            if (!existsSync(opened)) return [];
            return readFileSync(opened, "utf8").split("\n").filter(Boolean);
        },
        appPid() {
            return existsSync(appPid) ? Number(readFileSync(appPid, "utf8")) : null;
        },
    };
    try {
        await waitForServer(url, server);
        const capabilities = new Capabilities({
            "webkitgtk:browserOptions": {
                binary: appWrapper,
                args: ["--automation", "--repo", folder, "--bridge", engineWrapper],
            },
        });
        app.driver = await WebDriver.createSession(new Executor(new HttpClient(url)), capabilities);
        await app.driver.getSession();
    } catch (error) {
        await stopApp(app);
        throw error;
    }
    return app;
}

function alive(pid) {
    try {
        process.kill(pid, 0);
        return true;
    } catch {
        return false;
    }
}

export async function stopApp(app) {
    // The app closes its window to the background, so WebDriver cannot end
    // it by closing the window; the app is asked to quit with SIGTERM, which
    // ends its engine too, and then the server goes.
    const pid = app.appPid();
    if (pid && alive(pid)) {
        process.kill(pid, "SIGTERM");
        const deadline = Date.now() + 10_000;
        while (alive(pid) && Date.now() < deadline) await sleep(100);
        if (alive(pid)) process.kill(pid, "SIGKILL");
    }
    if (app.server.exitCode === null) {
        app.server.kill("SIGTERM");
        await new Promise((done) => (app.server.exitCode !== null ? done() : app.server.once("exit", done)));
    }
    for (const engine of app.enginePids()) if (alive(engine)) process.kill(engine, "SIGKILL");
    rmSync(app.root, { recursive: true, force: true });
}

// A picture of the whole virtual screen: the window's GTK parts (its title,
// a failure label) as well as the page.
function screenshot(name) {
    mkdirSync(screenshots, { recursive: true });
    const file = join(screenshots, `${name.replace(/[^A-Za-z0-9_-]+/g, "-")}.png`);
    try {
        execFileSync("import", ["-window", "root", file], { timeout: 20_000 });
        console.log(`# screenshot of the failure: ${file}`);
    } catch (error) {
        console.log(`# no screenshot of the failure: ${error.message}`);
    }
}

/**
 * Runs `body` with a started app and always stops it; a failure leaves a
 * screenshot in the build tree and prints its path.
 */
export async function withApp(name, options, body) {
    const app = await startApp(options);
    try {
        await body(app);
    } catch (error) {
        screenshot(name);
        throw error;
    } finally {
        await stopApp(app);
    }
}

// ---- The page, as a user sees it ----

export const byTestId = (id) => By.css(`[data-testid="${id.replace(/"/g, '\\"')}"]`);

export async function find(app, id) {
    return app.driver.wait(until.elementLocated(byTestId(id)), WAIT_MS, `no element ${id}`);
}

export async function textOf(app, id) {
    return app.driver.executeScript(
        "const element = document.querySelector(arguments[0]); return element ? element.innerText : null;",
        `[data-testid="${id.replace(/"/g, '\\"')}"]`,
    );
}

export async function waitForText(app, id, expected, timeout = WAIT_MS) {
    return eventually(
        `${id} to show ${expected}`,
        async () => {
            const text = await textOf(app, id);
            if (text === null) return false;
            return (expected instanceof RegExp ? expected.test(text) : text.includes(expected)) && text;
        },
        timeout,
    );
}

export async function click(app, id) {
    const element = await find(app, id);
    await app.driver.wait(until.elementIsEnabled(element), WAIT_MS, `${id} stays disabled`);
    await element.click();
}

/** Waits until the page shows a snapshot the engine served. */
export async function waitForWorkspace(app, timeout = WAIT_MS) {
    await waitForText(app, "connection", /^Read /, timeout);
}

// The text the page shows, as the page lays it out. WebDriver's element
// text in WebKitGTK leaves out the text of some controls, so the page's own
// innerText is read instead.
export async function pageText(app) {
    return app.driver.executeScript("return document.body.innerText");
}
