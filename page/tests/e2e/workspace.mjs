// The scripted workspace the end-to-end tests start from: the busy snapshot
// the app's own tests use (tests/fixtures), with what the engine works out
// itself (projects, scope, the time it was read) left to the engine, no
// wakes, and the actions the tests run scripted in the engine's own format.

import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const fixtures = resolve(process.env.TESSARY_FIXTURES ?? join(here, "..", "..", "..", "tests", "fixtures"));

export const SCOUT = { id: "scout", label: "Send a scout", title: "Scout the billing module" };
export const GUIDE_URL = "https://guide.example.test/field-guide?from=e2e";
export const REVIEW = { id: "review:docs:onboarding", prUrl: "https://code.example.test/acme/ledger/pull/482" };

/**
 * A workspace file for `root` (the test's temporary folder): the general
 * "checkout" has its page at ROOT/generals/checkout/page.html (the app opens
 * only files of that name), written here with `pageScript` inside it.
 */
export function busyWorkspace(root, { pageScript = "", jobSeconds = 3 } = {}) {
    const { snapshot } = JSON.parse(readFileSync(join(fixtures, "busy-workspace-reply.json"), "utf8"));
    for (const key of ["projects", "scope", "readAt", "waiting", "extension"]) delete snapshot[key];
    // The app runs wakes by itself as they come; the tests run only what
    // they click.
    snapshot.wakes = [];
    snapshot.repo = { name: "Ledger", slug: "acme/ledger", branch: "main" };

    mkdirSync(join(root, "generals", "checkout"), { recursive: true });
    const pagePath = join(root, "generals", "checkout", "page.html");
    writeFileSync(
        pagePath,
        `<!doctype html><html><head><meta charset="utf-8"><title>Checkout</title></head>` +
            `<body><h1 id="heading">Checkout campaign</h1><p id="outcome"></p><script>${pageScript}</script></body></html>`,
    );
    const checkout = snapshot.agents.find((agent) => agent.id === "general:checkout");
    checkout.page = { path: pagePath, updatedAt: "2025-03-14T09:25:11Z", bytes: 400 };

    snapshot.humans.find((item) => item.id === REVIEW.id).insight.prUrl = REVIEW.prUrl;

    snapshot.actions = [
        { id: SCOUT.id, label: SCOUT.label, kind: "job", requiresText: true },
        { id: "guide", label: "Read the field guide", kind: "link" },
    ];
    return {
        snapshot,
        actions: {
            [SCOUT.id]: { message: `Started ${SCOUT.title}`, job: { title: SCOUT.title, seconds: jobSeconds } },
            guide: { message: "Opening the field guide", url: GUIDE_URL },
        },
    };
}
