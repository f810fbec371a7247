// The page's entry: installs window.tessaryReceive, tells the app it is ready,
// and draws each document the app delivers.

import { render } from "preact";
import { post } from "./channel";
import { intent } from "./intents/build";
import { SECTIONS, type WebWorkspaceState } from "./state/document";
import { onRedraw, selectionToShow } from "./state/selectAhead";
import { shareDocument } from "./state/share";
import { App } from "./ui/App";
import { keepFocus } from "./ui/focusReturn";
import "./styles/index.css";

const root = document.getElementById("app")!;
let current: WebWorkspaceState | null = null;

function looksLikeDocument(value: unknown): value is WebWorkspaceState {
    if (typeof value !== "object" || value === null) return false;
    const doc = value as Partial<WebWorkspaceState>;
    return (
        typeof doc.section === "string" &&
        (SECTIONS as readonly string[]).includes(doc.section) &&
        typeof doc.actionText === "string" &&
        typeof doc.workspaceSizes === "object" &&
        doc.workspaceSizes !== null
    );
}

function applyAppearance(doc: WebWorkspaceState): void {
    const appearance = doc.settings?.mac.appearance ?? "system";
    if (document.documentElement.dataset.theme !== appearance) {
        document.documentElement.dataset.theme = appearance;
    }
}

/**
 * Draws one complete document. It never throws back into the app: a drawing
 * fault is contained by the section guards, and a value that is not a
 * document is ignored, so the channel stays open for the next one.
 */
function receive(state: unknown): void {
    if (!looksLikeDocument(state)) return;
    const doc = shareDocument(current, state);
    current = doc;
    applyAppearance(doc);
    draw();
}

/** Draws the current document, with a row clicked since shown selected (see selectAhead). */
function draw(): void {
    if (!current) return;
    const selectedID = selectionToShow(current.selectedID);
    const doc = selectedID === current.selectedID ? current : { ...current, selectedID };
    try {
        render(<App doc={doc} />, root);
    } catch (error) {
        console.error("Tessary could not draw the workspace:", error);
    }
}

// Alt+1 to Alt+6 switch sections, in the order of the sidebar.
window.addEventListener("keydown", (event) => {
    if (!event.altKey || event.ctrlKey || event.metaKey || !current) return;
    const index = Number.parseInt(event.key, 10) - 1;
    const section = SECTIONS[index];
    if (!section) return;
    event.preventDefault();
    if (section !== current.section) post(intent.section(section));
});

// The two faces load before the page says ready, so that the first document
// is laid out and painted once, with its faces, instead of once more when
// they arrive. They are files beside the page and take a moment; one that
// fails, or takes longer than a second, does not hold the page back.
const FACES = ['400 1em "IBM Plex Mono"', '500 1em "IBM Plex Mono"'];
const facesLoaded = Promise.all(FACES.map((face) => document.fonts.load(face).catch(() => [])));
const facesWait = new Promise((done) => window.setTimeout(done, 1000));

keepFocus(root);
render(<App doc={null} />, root);
onRedraw(draw);
window.tessaryReceive = receive;
void Promise.race([facesLoaded, facesWait]).then(() => post(intent.ready()));
