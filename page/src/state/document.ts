// The state document the app delivers through window.tessaryReceive, and the
// engine records it carries. Field names are the JSON keys; optional members may
// be missing or null, and the page treats both alike.

export type JSONValue = null | boolean | number | string | JSONValue[] | { [key: string]: JSONValue };

export interface DesktopAction {
    id: string;
    label: string;
    kind: string;
    requiresText?: boolean | null;
    acceptsText?: boolean | null;
    cadence?: string | null;
    connectorAction?: string | null;
}

export interface PSW {
    problem: string;
    solution: string;
    watch: string;
}

export interface InsightEvent {
    id: string;
    at?: string | null;
    kind: string;
    role?: string | null;
    text: string;
    delivery?: string | null;
    updates?: string | null;
}

export interface Insight {
    itemId: string;
    activity: string;
    updatedAt?: string | null;
    thread: InsightEvent[];
    feed?: InsightEvent[] | null;
    prUrl?: string | null;
    watch?: { state: string; detail: string } | null;
}

export interface Soldier {
    id: string;
    mission: string;
    model?: string | null;
    since: string;
    name?: string | null;
    state?: string | null;
    activity?: string | null;
    branch?: string | null;
    harness?: string | null;
}

export interface AskOption {
    label: string;
    argument?: string | null;
}

export interface Ask {
    kind: string;
    question: string;
    options: AskOption[];
    recommend?: { picks: string[]; why?: string | null } | null;
    deadline?: string | null;
}

export interface GeneralPage {
    path: string;
    updatedAt?: string | null;
    bytes?: number | null;
}

export interface DesktopItem {
    id: string;
    title: string;
    status: string;
    kind: string;
    state?: string | null;
    psw: PSW;
    details: { label: string; value: string }[];
    actions: DesktopAction[];
    insight: Insight;
    page?: GeneralPage | null;
    soldiers?: Soldier[] | null;
    ask?: Ask | null;
    record?: JSONValue;
    project?: { root: string; name: string } | null;
}

export interface Playbook {
    text: string;
    path: string;
    shipped: boolean;
    carriedBy: string[];
    needs?: string[] | null;
    boxes?: JSONValue;
}

export interface DesktopPattern {
    id: string;
    name: string;
    description: string;
    ready: boolean;
    reason?: string | null;
    psw: PSW;
    actions: DesktopAction[];
    playbook?: Playbook | null;
}

export interface Connection {
    state: string;
    detail: string;
    checkedAt?: string | null;
    tools?: number | null;
    account?: string | null;
    deviceCode?: string | null;
    googleCloud?: { account: string; project: string; impersonate?: string | null } | null;
    googleCloudProjects?: {
        account: string;
        impersonate?: string | null;
        projects: { id: string; name: string }[];
    } | null;
    repository?: { slug?: string | null; state: string; detail: string; checkedAt?: string | null } | null;
}

export interface DesktopConnector {
    id: string;
    name: string;
    summary: string;
    guidance?: string | null;
    connected: boolean;
    missing: string[];
    requires: string[];
    actions: DesktopAction[];
    note?: string | null;
    onboarding?: { method: string; capabilities: string[]; url?: string | null } | null;
    connection?: Connection | null;
}

export interface DesktopEngine {
    id: string;
    name: string;
    state: string;
    detail: string;
    checkedAt: string;
    configured: boolean;
    actions: DesktopAction[];
}

export interface Project {
    root: string;
    name: string;
    generals: number;
    current: boolean;
    open?: boolean | null;
    needsYou?: number | null;
    marching?: number | null;
}

export interface WaitingItem {
    id: string;
    title: string;
    projectRoot: string;
    projectName: string;
}

export interface Setup {
    title: string;
    detail: string;
    status?: string | null;
    activity?: string | null;
    actionID?: string | null;
}

export interface DesktopSnapshot {
    version: number;
    readAt: string;
    repo: { root: string; name: string; slug?: string | null; branch?: string | null };
    setup?: Setup | null;
    humans: DesktopItem[];
    agents: DesktopItem[];
    patterns: DesktopPattern[];
    connectors: DesktopConnector[];
    actions: DesktopAction[];
    wakes?: DesktopAction[] | null;
    notes: string[];
    engines?: DesktopEngine[] | null;
    reach?: JSONValue;
    board?: JSONValue;
    tools?: JSONValue;
    account?: JSONValue;
    firstRun?: JSONValue;
    scope?: string | null;
    projects?: Project[] | null;
    waiting?: WaitingItem[] | null;
}

export interface SketchbookEntry {
    id: string;
    kind: string;
    title: string;
    at: string;
}

export interface SketchbookJournal {
    repository: string;
    name: string;
    firstSeen: string;
    entries: SketchbookEntry[];
}

export type Appearance = "system" | "light" | "dark";
export type LoginItem = "off" | "on" | "needsApproval";
/** A portable bundle's own entry in the app menu; "unavailable" for an installed app. */
export type MenuEntry = "unavailable" | "off" | "on";

export interface WebSettingsState {
    version: string;
    // managedBySystem: the app was installed by the package manager, which updates it.
    updates: { configured: boolean; automatic: boolean; canCheck: boolean; managedBySystem?: boolean };
    telemetry: { available: boolean; enabled: boolean; saving: boolean; error?: string | null };
    mac: {
        appearance: Appearance;
        launchAtLogin: LoginItem;
        notifications: boolean;
        notificationsBlocked: boolean;
        menuBar: boolean;
        dock: boolean;
        /** A tray host shows the tray item now. */
        trayShown: boolean;
        /** The desktop can leave the window out of its taskbar (not on Wayland). */
        taskbarHideable: boolean;
        menuEntry?: MenuEntry;
        /** The page offers the menu entry now (a portable bundle's first start). */
        menuEntryOffer?: boolean;
        error?: string | null;
        /** Why WebKit's sandbox could not start on this system; absent while the page runs inside it. */
        sandboxOff?: string | null;
    };
}

export const SECTIONS = ["Work", "Generals", "Patterns", "Connectors", "How to", "Settings"] as const;
export type WorkspaceSection = (typeof SECTIONS)[number];

export interface WebWorkspaceState {
    sketchbook?: SketchbookJournal | null;
    snapshot: DesktopSnapshot | null;
    repository: string | null;
    selectedID: string | null;
    section: WorkspaceSection;
    setupVisible: boolean;
    isLoading: boolean;
    isBusy: boolean;
    isConnected: boolean;
    error: string | null;
    notice: string | null;
    pendingAction: DesktopAction | null;
    actionText: string;
    workspaceSizes: Record<string, number>;
    logsSeenAt: string | null;
    availableUpdate: { version: string; isReadyToInstall: boolean } | null;
    settings: WebSettingsState | null;
}
