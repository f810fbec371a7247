// Builds the workspace page into a Web folder (index.html, main.js, main.css,
// and the two IBM Plex Mono faces in fonts/) and puts the faces' licence into
// a Fonts folder. The faces exist once: the app registers the page's copies
// for its own widgets too.
//
//   node build.mjs [--web DIR] [--fonts DIR] [--typecheck]
//
// Defaults are dist/Web and dist/Fonts. Nothing here reaches the network.

import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";
import { woffToSfnt } from "./tools/woff.mjs";

const here = dirname(fileURLToPath(import.meta.url));

function option(name, fallback) {
    const index = process.argv.indexOf(name);
    return index === -1 ? fallback : resolve(process.argv[index + 1]);
}

const webDir = option("--web", join(here, "dist", "Web"));
const fontsDir = option("--fonts", join(here, "dist", "Fonts"));

if (process.argv.includes("--typecheck")) {
    execFileSync(process.execPath, [join(here, "node_modules", "typescript", "bin", "tsc"), "--noEmit", "-p", here], {
        stdio: "inherit",
        cwd: here,
    });
}

mkdirSync(join(webDir, "fonts"), { recursive: true });
mkdirSync(fontsDir, { recursive: true });

await build({
    entryPoints: { main: join(here, "src", "main.tsx") },
    outdir: webDir,
    bundle: true,
    format: "iife",
    platform: "browser",
    target: ["chrome110", "safari16"],
    jsx: "automatic",
    jsxImportSource: "preact",
    minify: true,
    legalComments: "none",
    logLevel: "warning",
    // Fonts are laid out next to the stylesheet under fonts/.
    external: ["fonts/*"],
});

copyFileSync(join(here, "src", "index.html"), join(webDir, "index.html"));

const faces = join(here, "node_modules", "@ibm", "plex-mono", "fonts", "complete", "woff");
for (const face of ["IBMPlexMono-Regular", "IBMPlexMono-Medium"]) {
    writeFileSync(join(webDir, "fonts", `${face}.ttf`), woffToSfnt(readFileSync(join(faces, `${face}.woff`))));
    // Earlier builds put a second copy here, which installing would still
    // ship.
    rmSync(join(fontsDir, `${face}.ttf`), { force: true });
}
copyFileSync(join(faces, "license.txt"), join(fontsDir, "IBMPlexMono-LICENSE.txt"));
