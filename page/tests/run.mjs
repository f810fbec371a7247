// Runs the page's tests with node's test runner. The tests are TypeScript, so
// they are bundled with esbuild into a scratch folder first.
//
//   node tests/run.mjs [--web DIR] [files...]
//
// --web names the built Web folder to test (default dist/Web, built first when
// missing). The browser tests use Debian's /usr/bin/chromium.

import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { basename, dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";

const here = dirname(fileURLToPath(import.meta.url));
const pageDir = resolve(here, "..");

const args = process.argv.slice(2);
let webDir = join(pageDir, "dist", "Web");
const chosen = [];
for (let index = 0; index < args.length; index++) {
    if (args[index] === "--web") webDir = resolve(args[++index]);
    else chosen.push(resolve(args[index]));
}

if (!existsSync(join(webDir, "index.html"))) {
    const built = spawnSync(process.execPath, [join(pageDir, "build.mjs"), "--web", webDir, "--fonts", join(webDir, "..", "Fonts")], { stdio: "inherit" });
    if (built.status !== 0) process.exit(built.status ?? 1);
}

const files =
    chosen.length > 0
        ? chosen
        : readdirSync(here)
              .filter((name) => name.endsWith(".test.ts"))
              .map((name) => join(here, name));

// Inside the page folder, so that the bundles find the page's packages.
mkdirSync(join(pageDir, ".cache"), { recursive: true });
const out = mkdtempSync(join(pageDir, ".cache", "tests-"));
try {
    await build({
        entryPoints: files,
        outdir: out,
        bundle: true,
        platform: "node",
        format: "esm",
        target: "node20",
        packages: "external",
        outExtension: { ".js": ".mjs" },
        logLevel: "warning",
    });
    const bundles = files.map((file) => join(out, basename(file).replace(/\.ts$/, ".mjs")));
    const run = spawnSync(process.execPath, ["--test", "--test-concurrency=1", ...bundles], {
        stdio: "inherit",
        env: {
            ...process.env,
            TESSARY_PAGE_WEB: webDir,
            TESSARY_PAGE_FIXTURES: join(here, "fixtures"),
            // Fixtures shared with the app's own tests.
            TESSARY_FIXTURES: join(pageDir, "..", "tests", "fixtures"),
        },
        cwd: pageDir,
    });
    process.exitCode = run.status ?? 1;
} finally {
    rmSync(out, { recursive: true, force: true });
}
