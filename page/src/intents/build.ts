// Builders for the messages the page posts, one per intent, so that every call
// site names its intent and passes exactly the members it allows.

import type { Appearance, WorkspaceSection } from "../state/document";

export type PaneName = "binary" | "human";
export type SettingsPane = "loginItems" | "notifications";
export type Switch = "automaticUpdates" | "telemetry" | "launchAtLogin" | "menuEntry" | "notifications" | "menuBar" | "dock";
export type Reveal = "open" | "reveal";

type Body = { type: string } & Record<string, unknown>;

export const intent = {
    ready: (): Body => ({ type: "ready" }),
    select: (id: string): Body => ({ type: "select", id }),
    section: (value: WorkspaceSection): Body => ({ type: "section", value }),
    action: (id: string, text?: string): Body =>
        text === undefined ? { type: "action", id } : { type: "action", id, text },
    actionText: (text: string): Body => ({ type: "actionText", text }),
    submitAction: (text: string): Body => ({ type: "submitAction", text }),
    cancelAction: (): Body => ({ type: "cancelAction" }),
    openProject: (root: string): Body => ({ type: "openProject", root }),
    closeProject: (root: string): Body => ({ type: "closeProject", root }),
    openRepository: (): Body => ({ type: "openRepository" }),
    openWindow: (): Body => ({ type: "openWindow" }),
    openURL: (url: string): Body => ({ type: "openURL", url }),
    openPage: (general: string): Body => ({ type: "openPage", general }),
    openDoctrine: (general: string, how: Reveal): Body => ({
        type: "openDoctrine",
        general,
        reveal: how === "reveal",
    }),
    workspaceSize: (name: PaneName, value: number): Body => ({ type: "workspaceSize", name, value }),
    logsSeen: (at: string, repository: string): Body => ({ type: "logsSeen", at, repository }),
    setupVisibility: (visible: boolean, repository: string): Body => ({
        type: "setupVisibility",
        visible,
        repository,
    }),
    reconnect: (): Body => ({ type: "reconnect" }),
    refresh: (): Body => ({ type: "refresh" }),
    dismissError: (): Body => ({ type: "dismissError" }),
    dismissNotice: (): Body => ({ type: "dismissNotice" }),
    installUpdate: (version: string): Body => ({ type: "installUpdate", version }),
    showUpdate: (): Body => ({ type: "showUpdate" }),
    checkForUpdates: (): Body => ({ type: "checkForUpdates" }),
    dismissMenuEntryOffer: (): Body => ({ type: "dismissMenuEntryOffer" }),
    toggle: (which: Switch, enabled: boolean): Body => ({ type: which, enabled }),
    appearance: (value: Appearance): Body => ({ type: "appearance", value }),
    openSystemSettings: (pane: SettingsPane): Body => ({ type: "openSystemSettings", pane }),
};
