// Settings: the app's version and updates, the engine's telemetry switch, and
// the app's own preferences for this computer.

import type { ComponentChildren } from "preact";
import { post } from "../channel";
import { intent } from "../intents/build";
import type { Appearance, WebSettingsState } from "../state/document";
import { clip, TEXT_LIMIT } from "./LongText";
import { Button, Pill, Switch } from "./parts";

const APPEARANCES: [Appearance, string][] = [
    ["system", "System"],
    ["light", "Light"],
    ["dark", "Dark"],
];

function Row(props: { title: string; detail?: ComponentChildren; control?: ComponentChildren; testid?: string }) {
    return (
        <div class="setting" data-testid={props.testid}>
            <div class="setting-text">
                <div class="setting-title">{props.title}</div>
                {props.detail ? <div class="setting-detail">{props.detail}</div> : null}
            </div>
            {props.control ? <div class="setting-control">{props.control}</div> : null}
        </div>
    );
}

// The arrow keys move between the themes and choose each one they reach; the
// group is one stop of the Tab key, on the chosen theme.
const RADIO_MOVES: Record<string, number> = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };

function ThemeChoice(props: { current: Appearance }) {
    const choose = (value: Appearance) => {
        if (props.current !== value) post(intent.appearance(value));
    };
    const onKeyDown = (event: KeyboardEvent) => {
        const step = RADIO_MOVES[event.key];
        const radios = Array.from((event.currentTarget as HTMLElement).querySelectorAll<HTMLElement>("[role=radio]"));
        // From the focused one: the app's answer to an earlier key may still be on its way.
        const index = radios.indexOf(event.target as HTMLElement);
        if (step === undefined || index < 0) return;
        event.preventDefault();
        const next = (index + step + radios.length) % radios.length;
        radios[next]!.focus();
        choose(APPEARANCES[next]![0]);
    };
    return (
        <div class="segmented" role="radiogroup" aria-label="Theme" onKeyDown={onKeyDown}>
            {APPEARANCES.map(([value, text]) => (
                <button
                    type="button"
                    role="radio"
                    key={value}
                    class="segment"
                    aria-checked={props.current === value}
                    tabIndex={props.current === value ? 0 : -1}
                    data-testid={`appearance:${value}`}
                    onClick={() => choose(value)}
                >
                    {text}
                </button>
            ))}
        </div>
    );
}

function Group(props: { title: string; children: ComponentChildren }) {
    return (
        <section class="settings-group" aria-label={props.title}>
            <h2 class="settings-title">{props.title}</h2>
            <div class="settings-rows">{props.children}</div>
        </section>
    );
}

export function SettingsSection(props: {
    settings: WebSettingsState;
    update: { version: string; isReadyToInstall: boolean } | null;
}) {
    const { updates, telemetry, mac, version } = props.settings;
    const update = props.update;
    return (
        <div class="settings">
            <Group title="Tessary">
                <Row title="Version" control={<span class="mono" data-testid="version">{clip(version)}</span>} />
                {update ? (
                    <Row
                        title={update.isReadyToInstall ? `Tessary ${clip(update.version)} is ready to install` : `Tessary ${clip(update.version)} is available`}
                        detail={update.isReadyToInstall ? "Tessary quits, installs the update and opens again." : "Show it to read what is new and install it."}
                        testid="update-offer"
                        control={
                            update.isReadyToInstall ? (
                                <Button tone="primary" small onClick={() => post(intent.installUpdate(update.version))} testid="install-update">
                                    Install and relaunch
                                </Button>
                            ) : updates.configured ? (
                                <Button small onClick={() => post(intent.showUpdate())} testid="show-update">
                                    Show update
                                </Button>
                            ) : null
                        }
                    />
                ) : null}
                {updates.configured ? (
                    <>
                        <Row
                            title="Check for updates automatically"
                            control={
                                <Switch
                                    label="Check for updates automatically"
                                    checked={updates.automatic}
                                    onChange={(on) => post(intent.toggle("automaticUpdates", on))}
                                    testid="switch:automaticUpdates"
                                />
                            }
                        />
                        <Row
                            title="Check now"
                            control={
                                <Button small disabled={!updates.canCheck} onClick={() => post(intent.checkForUpdates())} testid="check-updates">
                                    Check for updates
                                </Button>
                            }
                        />
                    </>
                ) : updates.managedBySystem ? (
                    <Row title="Updates" detail="Tessary was installed by the system's package manager, which keeps it up to date." testid="updates-managed" />
                ) : (
                    <Row title="Updates" detail="This build of Tessary is not set up to update itself." testid="updates-off" />
                )}
            </Group>
            <Group title="Appearance">
                <Row
                    title="Theme"
                    control={<ThemeChoice current={mac.appearance} />}
                />
            </Group>
            <Group title="This computer">
                <Row
                    title="Open at login"
                    detail={
                        mac.launchAtLogin === "needsApproval" ? (
                            <span class="inline">
                                <Pill text="Needs approval" tone="warn" />
                                Allow Tessary in the system's login items.
                                <Button small tone="quiet" onClick={() => post(intent.openSystemSettings("loginItems"))} testid="open-login-items">
                                    Open login items
                                </Button>
                            </span>
                        ) : undefined
                    }
                    control={
                        <Switch
                            label="Open at login"
                            checked={mac.launchAtLogin !== "off"}
                            onChange={(on) => post(intent.toggle("launchAtLogin", on))}
                            testid="switch:launchAtLogin"
                        />
                    }
                />
                {mac.menuEntry === "off" || mac.menuEntry === "on" ? (
                    <Row
                        title="App menu entry"
                        detail="Lists Tessary with its icon in your desktop's app menu, for you on this computer."
                        testid="menu-entry"
                        control={
                            <Switch
                                label="App menu entry"
                                checked={mac.menuEntry === "on"}
                                onChange={(on) => post(intent.toggle("menuEntry", on))}
                                testid="switch:menuEntry"
                            />
                        }
                    />
                ) : null}
                <Row
                    title="Notify me when something waits on me"
                    detail={
                        mac.notificationsBlocked ? (
                            <span class="inline">
                                <Pill text="Blocked" tone="danger" />
                                The system does not let Tessary show notifications.
                                <Button small tone="quiet" onClick={() => post(intent.openSystemSettings("notifications"))} testid="open-notification-settings">
                                    Open notification settings
                                </Button>
                            </span>
                        ) : undefined
                    }
                    control={
                        <Switch
                            label="Notifications"
                            checked={mac.notifications}
                            onChange={(on) => post(intent.toggle("notifications", on))}
                            testid="switch:notifications"
                        />
                    }
                />
                <Row
                    title="Tray item"
                    detail={
                        mac.menuBar && !mac.trayShown ? (
                            <span class="inline" data-testid="no-tray-host">
                                <Pill text="No tray host" tone="warn" />
                                No tray host is running on this desktop, so the tray item cannot show. The taskbar entry stays until one does.
                            </span>
                        ) : !mac.dock && mac.menuBar ? (
                            "Tessary stays reachable from the tray while its taskbar entry is hidden."
                        ) : (
                            "Shows how many things wait on you."
                        )
                    }
                    control={
                        <Switch
                            label="Tray item"
                            checked={mac.menuBar}
                            // The app never hides both ways back to the window.
                            disabled={mac.menuBar && !mac.dock}
                            onChange={(on) => post(intent.toggle("menuBar", on))}
                            testid="switch:menuBar"
                        />
                    }
                />
                <Row
                    title="Taskbar entry"
                    detail={
                        mac.taskbarHideable ? (
                            "Without it, Tessary lives in the tray."
                        ) : (
                            <span data-testid="taskbar-fixed">This desktop (Wayland) gives apps no way to leave its taskbar, so the entry always shows.</span>
                        )
                    }
                    control={
                        <Switch
                            label="Taskbar entry"
                            checked={mac.dock}
                            // Hiding it needs a tray item really shown by a tray host, and a desktop that can leave it out.
                            disabled={mac.dock && (!mac.menuBar || !mac.trayShown || !mac.taskbarHideable)}
                            onChange={(on) => post(intent.toggle("dock", on))}
                            testid="switch:dock"
                        />
                    }
                />
                {mac.sandboxOff ? (
                    <Row
                        title="Web content sandbox"
                        testid="sandbox-off"
                        detail={
                            <span class="inline">
                                <Pill text="Off" tone="warn" />
                                {`This system does not let WebKit's sandbox start, so pages run with all of your rights: ${clip(mac.sandboxOff, TEXT_LIMIT)}`}
                            </span>
                        }
                    />
                ) : null}
                {mac.error ? <p class="setting-error" role="alert">{clip(mac.error, TEXT_LIMIT)}</p> : null}
            </Group>
            <Group title="Usage data">
                <Row
                    title="Share anonymous usage data"
                    detail={
                        !telemetry.available
                            ? "The engine did not say whether usage data is on."
                            : telemetry.saving
                              ? "Saving…"
                              : "The Tessary engine keeps this setting."
                    }
                    control={
                        <Switch
                            label="Share anonymous usage data"
                            checked={telemetry.enabled}
                            disabled={!telemetry.available || telemetry.saving}
                            onChange={(on) => post(intent.toggle("telemetry", on))}
                            testid="switch:telemetry"
                        />
                    }
                />
                {telemetry.error ? <p class="setting-error" role="alert">{clip(telemetry.error, TEXT_LIMIT)}</p> : null}
            </Group>
        </div>
    );
}
