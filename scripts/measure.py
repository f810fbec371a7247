#!/usr/bin/env python3
"""Measures what the app costs against a minimal WebKitGTK window.

Run through scripts/measure.sh, which gives it a virtual X server and a
private session bus; see there for the options. Each round starts the app on
the reference engine's demo workspace and two blank windows: "blank" draws in
software as the app does (WebKit's hardware-acceleration policy "never"), and
is the yardstick; "blank-default" keeps WebKit's default policy, which alone
moves memory and start-up by more than the app adds, so it is shown as a
second line only. With --big the app also runs on an empty workspace and on
generated workspaces of 2,000 and 4,000 items. All run one after the other so
all see the same load, and each is read for:

- exec to settled paint: from the moment the program is started to the last
  change of the screen before five calm seconds (--quiet; under load a web
  view may stay blank for more than three seconds after its window shows);
- PSS of the process tree (the program and every process under it: WebKit's
  web and network processes, the engine) once the screen has settled, 8
  seconds after the start or later, and again after the clicks;
- idle CPU of the tree over 30 seconds with the window shown, then hidden
  (closed, as a window manager's close button does);
- a click on a list row (in the blank window: anywhere, which recolours the
  page) to the first change on the screen, and to the last change before a
  calm second (the app draws the row first and the item's detail after it).

Wall-clock figures depend on the machine's load, so the load average is
printed beside each; CPU time is far less affected. --soak instead runs the
app for 10 minutes on a workspace file that changes at every poll and prints
its memory each minute. --page-work times the page's own work per document
inside WebKitGTK (bench/web/PageWork.cpp) for workspaces of several sizes.
--stalls runs the app on a 2,000-item workspace that changes every 2 s and
reports the longest time its main thread was busy in each 10 s.

Nothing is built here; the script takes the bundle folder and finds the
blank window and the screen probe in the build tree beside it.
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
SETTLE_TIMEOUT_MS = 60000
MEMORY_AT_SECONDS = 8
CLICK_QUIET_MS = 1000
CLICK_TIMEOUT_MS = 15000


# --- processes ---------------------------------------------------------------


def children_map():
    """Parent pid to child pids, for every process now running."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    return children


def process_tree(root):
    """The process and all its descendants that are alive now."""
    children = children_map()
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return [pid for pid in tree if os.path.exists(f"/proc/{pid}")]


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return "?"


def cpu_ticks(pids):
    ticks = {}
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            # utime and stime are fields 14 and 15; fields[0] is field 3.
            ticks[pid] = int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return ticks


def memory_kb(pid, keys=("Pss", "Pss_Anon", "Rss")):
    values = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                name, _, rest = line.partition(":")
                if name in keys:
                    values[name] = int(rest.split()[0])
    except OSError:
        pass
    return values


def heap_kb(pid):
    """Resident size of the [heap] mapping: the main malloc arena."""
    try:
        with open(f"/proc/{pid}/smaps") as smaps:
            inside = False
            for line in smaps:
                if not line[0].isupper() or ":" not in line.split()[0]:
                    inside = line.rstrip().endswith("[heap]")
                elif inside and line.startswith("Rss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def tree_pss_kb(root):
    return sum(memory_kb(pid).get("Pss", 0) for pid in process_tree(root))


def load_average():
    with open("/proc/loadavg") as loadavg:
        return float(loadavg.read().split()[0])


def idle_cpu_percent(root, seconds):
    """CPU time of the whole tree over `seconds`, as a share of one core."""
    before = cpu_ticks(process_tree(root))
    start = time.monotonic()
    time.sleep(seconds)
    after = cpu_ticks(process_tree(root))
    elapsed = time.monotonic() - start
    used = sum(ticks - before.get(pid, 0) for pid, ticks in after.items())
    return 100.0 * used / CLOCK_TICKS / elapsed


def stop_tree(process):
    """Ends the program and waits until every process of its tree is gone."""
    tree = process_tree(process.pid)
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=15)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        alive = [pid for pid in tree if os.path.exists(f"/proc/{pid}")]
        if not alive:
            return
        time.sleep(0.1)
    for pid in tree:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


# --- the screen probe --------------------------------------------------------


class Probe:
    def __init__(self, path):
        self.process = subprocess.Popen(
            [path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1
        )

    def ask(self, command):
        self.send(command)
        return self.answer()

    def send(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def answer(self):
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError("the screen probe ended")
        return line.split()

    def window(self, pid, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            words = self.ask(f"window {pid}")
            if words[0] == "window":
                return [int(word) for word in words[1:]]
            time.sleep(0.2)
        raise RuntimeError(f"no window of process {pid} appeared")

    def close(self):
        self.process.stdin.close()
        self.process.wait()


# --- what is measured --------------------------------------------------------


class Subject:
    """One program to measure: how to start it and where to click in it."""

    def __init__(self, name, command, environment, click_points=(), idle=True, log=None,
                 prepare=None):
        self.name = name
        self.command = command
        self.environment = environment
        # Points relative to the window's top-left corner, clicked in turn;
        # none: no clicks.
        self.click_points = list(click_points)
        # Whether the idle CPU is read, shown and hidden.
        self.idle = idle
        self.log = log
        self.prepare = prepare

    def start(self):
        if self.prepare:
            self.prepare()
        environment = dict(os.environ)
        environment.update(self.environment)
        output = open(self.log, "w") if self.log else subprocess.DEVNULL
        try:
            return subprocess.Popen(
                self.command, env=environment, stdout=output, stderr=subprocess.STDOUT
            )
        finally:
            if self.log:
                output.close()


def startup_trace(log):
    """The app's start-up steps from its debug log: event -> ms since exec."""
    steps = {}
    if not log or not os.path.exists(log):
        return steps
    with open(log, errors="replace") as text:
        for line in text:
            marker = line.find("startup: ")
            if marker < 0:
                continue
            rest = line[marker + len("startup: ") :].strip()
            event, _, timing = rest.rpartition(" at ")
            try:
                steps[event] = float(timing.split()[0])
            except (ValueError, IndexError):
                pass
    return steps


def run_once(subject, probe, options, shots):
    figures = {}
    probe.send(f"watch {int(options.quiet * 1000)} {SETTLE_TIMEOUT_MS}")
    probe.answer()  # "watching": the probe has read the screen as it is
    started = time.monotonic_ns()
    process = subject.start()
    try:
        verdict, last_change, _changes = probe.answer()
        figures["settle ms"] = (int(last_change) - started) / 1e6 if int(last_change) else None
        figures["settle load"] = load_average()
        if verdict != "settled":
            print(f"  {subject.name}: the screen did not settle within the time-out", flush=True)
        wait = started / 1e9 + MEMORY_AT_SECONDS - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        figures["PSS MB"] = tree_pss_kb(process.pid) / 1024
        figures["PSS load"] = load_average()
        if shots:
            subprocess.run(
                ["import", "-window", "root", str(Path(shots) / f"{subject.name}.png")],
                check=False,
            )

        window_id, x, y, _width, _height = probe.window(process.pid)
        if subject.idle:
            figures["idle shown %"] = idle_cpu_percent(process.pid, options.idle_seconds)
            figures["idle shown load"] = load_average()

        latencies = []
        settled = []
        for index in range(options.clicks if subject.click_points else 0):
            px, py = subject.click_points[index % len(subject.click_points)]
            words = probe.ask(f"click {x + px} {y + py} {CLICK_QUIET_MS} {CLICK_TIMEOUT_MS}")
            first = int(words[1])
            if first < 0:
                print(f"  {subject.name}: a click at {px},{py} changed nothing", flush=True)
                continue
            latencies.append(first / 1e6)
            settled.append(int(words[2]) / 1e6)
        if subject.click_points:
            figures["click ms"] = statistics.median(latencies) if latencies else None
            figures["click load"] = load_average()
            # The app shows the row selected first and the item's detail after
            # it; the last change is when the whole click has been drawn.
            figures["click settled ms"] = statistics.median(settled) if settled else None
            figures["click settled load"] = figures["click load"]
            # Each click brought a new document; what the tree holds after them.
            figures["PSS after clicks MB"] = tree_pss_kb(process.pid) / 1024
            figures["PSS after clicks load"] = load_average()

        if subject.idle:
            probe.ask(f"close {window_id}")
            time.sleep(3)
            figures["idle hidden %"] = idle_cpu_percent(process.pid, options.idle_seconds)
            figures["idle hidden load"] = load_average()
        figures["trace"] = startup_trace(subject.log)
    finally:
        stop_tree(process)
    return figures


# --- workspaces --------------------------------------------------------------

SENTENCES = [
    "Reproduced the timeout with a throttled network; the provider answers after 31 s. ",
    "Added an idempotency key so that a retried attempt cannot charge twice. ",
    'The test "retry after slow success" now fails as expected before the fix.\n',
    "Checked services/payments/retry.ts and provider.ts for other callers. ",
    "Café orders in Zürich use a different acquirer — noted for the follow-up. ",
    "Build is green on branch checkout/idempotent-payments. ",
    "Waiting for the review of #482 before merging. ",
    "Measured p95 checkout latency: 2.4 s before, 2.1 s after. ",
]


def paragraph(seed, count):
    return "".join(SENTENCES[(seed * 7 + i * 3) % len(SENTENCES)] for i in range(count))


def workspace_item(index, events, human, revision=0):
    item_id = f"{'ask' if human else 'agent'}:{index}"
    thread = [
        {
            "id": f"{item_id}:ev:{e}",
            "at": f"2025-03-14T09:{10 + e % 50:02d}:00Z",
            "kind": "message" if e % 3 == 0 else "status",
            "role": "general" if e % 2 == 0 else "user",
            "text": SENTENCES[(index + e) % len(SENTENCES)][: 20 + (index * 3 + e * 5) % 32].strip(),
        }
        for e in range(events)
    ]
    item = {
        "id": item_id,
        "title": f"Item {index}: {paragraph(index, 1).strip()}",
        "status": "Needs you" if human else "Running",
        "kind": "question" if human else "task",
        "state": "open",
        "psw": {
            "problem": paragraph(index, 1),
            "solution": paragraph(index + 1, 1),
            "watch": paragraph(index + 2, 1),
        },
        "details": [{"label": "Started", "value": "09:18"}],
        "actions": [{"id": f"{item_id}:note", "label": "Add a note", "kind": "note"}],
        "insight": {
            "itemId": item_id,
            "activity": f"{paragraph(index, 1).strip()} (revision {revision})",
            "updatedAt": "2025-03-14T09:25:11Z",
            "thread": thread,
        },
    }
    return item


def write_workspace(folder, items, events, revision=0):
    """A workspace file with `items` items, a tenth of them waiting on the user."""
    humans = max(1, items // 10) if items else 0
    snapshot = {
        "repo": {"name": "Ledger", "branch": "main"},
        "humans": [workspace_item(i, events, True, revision if i == 0 else 0) for i in range(humans)],
        "agents": [
            workspace_item(i, events, False, revision if i == 0 else 0)
            for i in range(items - humans)
        ],
    }
    target = Path(folder) / ".tessary" / "workspace.json"
    target.parent.mkdir(parents=True, exist_ok=True)
    temporary = target.with_suffix(".json.new")
    temporary.write_text(json.dumps({"snapshot": snapshot}, ensure_ascii=False, separators=(",", ":")))
    # Replaced whole, so the engine never reads half a file.
    os.replace(temporary, target)
    return target.stat().st_size


def engine_reply(options, folder):
    """The engine's reply to "snapshot" in the folder, as one line of text."""
    home = Path(folder).parent / (Path(folder).name + "-home")
    home.mkdir(parents=True, exist_ok=True)
    environment = dict(os.environ, TESSARY_HOME=str(home), TESSARY_TELEMETRY_DISABLED="1")
    engine = Path(options.bundle) / "Resources" / "tessary"
    answer = subprocess.run(
        [str(engine), "desktop", "--repo", str(folder)], input='{"id":"1","method":"snapshot"}\n',
        capture_output=True, text=True, env=environment, check=True)
    return answer.stdout.splitlines()[0]


def raised_demo(home, folder):
    """The demo workspace with its generals raised: seven items."""
    root = os.path.realpath(folder)
    Path(home).mkdir(parents=True, exist_ok=True)
    projects = {
        "version": 1,
        "projects": [
            {
                "root": root,
                "name": os.path.basename(root),
                "open": True,
                "addedAt": "2025-05-01T09:30:00Z",
                "raised": True,
            }
        ],
    }
    (Path(home) / "projects.json").write_text(json.dumps(projects))


# --- the report --------------------------------------------------------------


def summary(values):
    values = [value for value in values if value is not None]
    if not values:
        return "n/a"
    median = statistics.median(values)
    if len(values) == 1:
        return f"{median:.4g}"
    return f"{median:.4g} [{min(values):.4g}-{max(values):.4g}]"


FIGURES = [
    ("settle ms", "settle load", "exec to settled paint (ms)"),
    ("PSS MB", "PSS load",
     f"PSS of the process tree once settled, {MEMORY_AT_SECONDS} s after the start or later (MB)"),
    ("idle shown %", "idle shown load", "idle CPU, window shown (% of a core)"),
    ("idle hidden %", "idle hidden load", "idle CPU, window hidden (% of a core)"),
    ("click ms", "click load", "click to first change on screen (ms)"),
    ("click settled ms", "click settled load", "click to its last change on screen (ms)"),
    ("PSS after clicks MB", "PSS after clicks load", "PSS of the process tree after the clicks (MB)"),
]


# The blank windows every figure is divided by; the first is the yardstick.
YARDSTICKS = ("blank", "blank-default")


def report(results, subjects):
    print("\nMedians [ranges] over the rounds; load average (1 min) beside each.\n", flush=True)
    for key, load_key, title in FIGURES:
        print(title)
        for subject in subjects:
            runs = results[subject.name]
            print(
                f"  {subject.name:<12} {summary([run.get(key) for run in runs]):<32}"
                f" load {summary([run.get(load_key) for run in runs])}"
            )
        for yardstick in YARDSTICKS:
            blank = [run.get(key) for run in results.get(yardstick, [])]
            for subject in subjects:
                if subject.name in YARDSTICKS or not blank or key.startswith("idle"):
                    continue
                ratios = [
                    app / base
                    for app, base in zip([run.get(key) for run in results[subject.name]], blank)
                    if app is not None and base
                ]
                print(f"  {subject.name}/{yardstick} ratio per round: {summary(ratios)}")
        print()
    sizes = getattr(report, "document_sizes", {})
    for subject in subjects:
        prefix = "base-" if subject.name.startswith("base-") else ""
        empty = [run.get("PSS MB") for run in results.get(prefix + "app-empty", [])]
        if subject.name not in sizes or not empty:
            continue
        above = [
            (pss - base) * 1024 * 1024 / sizes[subject.name]
            for pss, base in zip([run.get("PSS MB") for run in results[subject.name]], empty)
            if pss is not None and base is not None
        ]
        print(f"{subject.name}: PSS above {prefix}app-empty per byte of its "
              f"{sizes[subject.name] / 1e6:.1f} MB document: {summary(above)}")
    if sizes:
        print()
    for subject in subjects:
        traces = [run.get("trace", {}) for run in results[subject.name]]
        events = []
        for trace in traces:
            events.extend(event for event in trace if event not in events)
        if not events:
            continue
        print(f"Start-up trace of {subject.name} (ms since exec):")
        for event in sorted(events, key=lambda e: statistics.median(
                [t[e] for t in traces if e in t])):
            print(f"  {event:<28} {summary([trace.get(event) for trace in traces])}")
        print()


# --- modes -------------------------------------------------------------------


def app_subject(name, options, work, folder_setup, click_points=(), idle=True, bundle=None):
    base = Path(work) / name
    home, folder, config = base / "home", base / "folder", base / "config"

    def prepare():
        # Each start begins with fresh settings and engine state; the
        # compiled content rules stay in the shared cache, as they do
        # between two launches on a user's machine.
        for path in (home, config):
            shutil.rmtree(path, ignore_errors=True)
        folder.mkdir(parents=True, exist_ok=True)
        # The offer of a menu entry was answered at the first launch, as on
        # a user's machine; its bar would move the lists off the click points.
        defaults = config / "tessary" / "defaults.json"
        defaults.parent.mkdir(parents=True, exist_ok=True)
        defaults.write_text(json.dumps({"Tessary.menuEntryOffered": True}))
        folder_setup(home, folder)

    environment = {
        "TESSARY_HOME": str(home),
        "XDG_CONFIG_HOME": str(config),
        "XDG_CACHE_HOME": str(Path(work) / "cache"),
        "TESSARY_TELEMETRY_DISABLED": "1",
        "G_MESSAGES_DEBUG": "Tessary",
    }
    command = [str(Path(bundle or options.bundle) / "tessary-desktop"), "--repo", str(folder)]
    return Subject(name, command, environment, click_points, idle, str(base) + ".log", prepare)


def rounds(options, work):
    # Rows of the item lists at the window's 1120 x 880, the header bar
    # included; two rows clicked in turn, so each click moves the selection.
    demo_rows = [(380, 250), (380, 300)]
    big_rows = [(380, 205), (380, 255)]
    if options.rows:
        demo_rows = big_rows = [tuple(int(v) for v in point.split(",")) for point in options.rows]

    blank_clicks = [(560, 440), (600, 480)]
    subjects = [
        Subject("blank", [options.blank, "--hardware-acceleration", "never"], {}, blank_clicks),
        Subject("blank-default", [options.blank], {}, blank_clicks),
    ]
    report.document_sizes = {}

    def app_subjects(bundle, prefix):
        chosen = [
            # The demo as a new user first sees it: start-up, memory, idle.
            app_subject(prefix + "app", options, work, lambda home, folder: None, bundle=bundle),
            # The demo with its generals raised (seven items): clicks on rows.
            # Its first poll runs a wake, which changes the screen again, so
            # its settle time is not the start-up figure.
            app_subject(prefix + "app-items", options, work, raised_demo, demo_rows, idle=False,
                        bundle=bundle),
        ]
        if not options.big:
            return chosen
        # The same start with no item at all: what the items add is read above it.
        chosen.append(app_subject(
            prefix + "app-empty", options, work,
            lambda home, folder: write_workspace(folder, 0, 20), idle=False, bundle=bundle))
        for items in options.big_items:
            def big_setup(home, folder, items=items):
                write_workspace(folder, items, 20)

            name = f"{prefix}app-{items}"
            chosen.append(app_subject(name, options, work, big_setup, big_rows, idle=False,
                                      bundle=bundle))
            sample = Path(work) / f"{name}-sample"
            write_workspace(sample, items, 20)
            size = len(engine_reply(options, sample))
            report.document_sizes[name] = size
            print(f"{name}: {items} items, a snapshot reply of {size / 1e6:.1f} MB", flush=True)
        return chosen

    subjects += app_subjects(options.bundle, "")
    # Another build measured in the same rounds, so that both see the same load.
    if options.baseline:
        subjects += app_subjects(options.baseline, "base-")

    probe = Probe(options.probe)
    results = {subject.name: [] for subject in subjects}
    try:
        # One unmeasured start of each warms the disk cache and compiles the
        # app's content rules once, as on any machine after the first launch.
        for subject in subjects:
            print(f"warm-up: {subject.name}", flush=True)
            warm_up = argparse.Namespace(idle_seconds=1, clicks=1, quiet=options.quiet)
            run_once(subject, probe, warm_up, None)
        for index in range(options.rounds):
            for subject in subjects:
                figures = run_once(subject, probe, options, options.shots if index == 0 else None)
                results[subject.name].append(figures)
                shown = ", ".join(
                    f"{key} {figures[key]:.4g}" for key, _, _ in FIGURES if figures.get(key) is not None
                )
                print(f"round {index + 1} {subject.name}: {shown}", flush=True)
    finally:
        probe.close()
    report(results, subjects)


def rewrite_every(seconds, folder, items, stop):
    """A thread that writes the workspace again, a new revision each time, until `stop` is set."""
    def change():
        revision = 0
        while not stop.wait(seconds):
            revision += 1
            write_workspace(folder, items, 20, revision)

    return threading.Thread(target=change, daemon=True)


def soak(options, work):
    folder = Path(work) / "soak" / "folder"
    folder.mkdir(parents=True, exist_ok=True)
    size = write_workspace(folder, options.soak_items, 20)
    print(f"workspace file: {options.soak_items} items, {size / 1e3:.0f} KB, "
          f"rewritten every {options.change_seconds} s", flush=True)
    stop = threading.Event()
    subject = app_subject("soak", options, work, lambda home, folder: None, [])
    writer = rewrite_every(options.change_seconds, folder, options.soak_items, stop)
    process = subject.start()
    writer.start()
    samples = {}
    try:
        start = time.monotonic()
        for minute in range(1, options.minutes + 1):
            time.sleep(max(0, start + 60 * minute - time.monotonic()))
            own = memory_kb(process.pid)
            sample = {
                "app PSS MB": own.get("Pss", 0) / 1024,
                "app anon MB": own.get("Pss_Anon", 0) / 1024,
                "app heap MB": heap_kb(process.pid) / 1024,
                "tree PSS MB": tree_pss_kb(process.pid) / 1024,
                "load": load_average(),
            }
            samples[minute] = sample
            print(f"minute {minute:>2}: " + ", ".join(f"{k} {v:.1f}" for k, v in sample.items()),
                  flush=True)
    finally:
        stop.set()
        stop_tree(process)
    first, last = min(2, options.minutes), options.minutes
    if first in samples and last in samples and first != last:
        print(f"\nFrom minute {first} to minute {last}:")
        for key in ("app PSS MB", "app anon MB", "app heap MB", "tree PSS MB"):
            before, after = samples[first][key], samples[last][key]
            change_pct = 100.0 * (after - before) / before if before else 0.0
            print(f"  {key:<12} {before:8.1f} -> {after:8.1f}  ({change_pct:+.1f} %)")


def page_work(options, work):
    """The page's own work per document inside WebKitGTK, per workspace size."""
    tool = Path(options.probe).parent / "tessary-page-work"
    web = Path(options.bundle) / "Resources" / "Web"
    for items in options.page_items:
        folder = Path(work) / f"page-{items}"
        write_workspace(folder, items, 20)
        reply = Path(work) / f"page-{items}.json"
        reply.write_text(engine_reply(options, folder))
        print(f"{items} items (load average {load_average()}):", flush=True)
        subprocess.run([str(tool), str(web), str(reply), str(options.page_runs)], check=False)


def stalls(options, work):
    """The main thread's longest stall in each 10 s while a workspace changes."""
    folder = Path(work) / "stalls" / "folder"
    folder.mkdir(parents=True, exist_ok=True)
    write_workspace(folder, options.stall_items, 20)
    stop = threading.Event()
    subject = app_subject("stalls", options, work, lambda home, folder: None, [])
    subject.environment["TESSARY_STALL_WATCH"] = "1"
    # The stalls measured are those of a window someone looks at: a hidden
    # window builds no documents.
    process = subject.start()
    writer = rewrite_every(options.change_seconds, folder, options.stall_items, stop)
    try:
        time.sleep(10)
        writer.start()
        time.sleep(options.stall_seconds)
    finally:
        stop.set()
        stop_tree(process)
    found = []
    with open(subject.log, errors="replace") as log:
        for line in log:
            marker = line.find("longest main-thread stall ")
            if marker >= 0:
                found.append(float(line[marker:].split()[3]))
    # The first reports cover the start-up, before the workspace began to change.
    during = found[1:]
    print(f"{options.stall_items} items rewritten every {options.change_seconds} s for "
          f"{options.stall_seconds} s; load average {load_average()}")
    print(f"longest stall in each 10 s while it changed (ms): {', '.join(f'{v:.0f}' for v in during)}")
    print(f"longest of all: {max(during) if during else 'n/a'} ms; median {summary(during)} ms")


def percentile(values, share):
    ordered = sorted(values)
    if not ordered:
        return None
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def scrolling(options, work):
    """Frame times while a 300-item list scrolls, with each acceleration policy."""
    # The agents' list of the generated workspace, in the window's
    # coordinates: where the pointer turns the wheel, and the area watched.
    pointer = (360, 700)
    area = (225, 500, 330, 370)
    ticks, every_ms = 40, 50
    subjects = [
        app_subject(f"app-{policy}", options, work,
                    lambda home, folder: write_workspace(folder, options.scroll_items, 20),
                    idle=False)
        for policy in ("always", "never")
    ]
    for subject, policy in zip(subjects, ("always", "never")):
        subject.environment["TESSARY_HARDWARE_ACCELERATION"] = policy
    probe = Probe(options.probe)
    results = {subject.name: [] for subject in subjects}
    try:
        for index in range(options.rounds):
            for subject in subjects:
                probe.send(f"watch {int(options.quiet * 1000)} {SETTLE_TIMEOUT_MS}")
                probe.answer()
                started = time.monotonic_ns()
                process = subject.start()
                try:
                    _verdict, last_change, _changes = probe.answer()
                    settle = (int(last_change) - started) / 1e6 if int(last_change) else None
                    _window, x, y, _w, _h = probe.window(process.pid)
                    pss = tree_pss_kb(process.pid) / 1024
                    gaps = []
                    before = cpu_ticks(process_tree(process.pid))
                    begun = time.monotonic()
                    for _ in range(3):
                        words = probe.ask(
                            f"scroll {x + pointer[0]} {y + pointer[1]} {ticks} {every_ms} "
                            f"{x + area[0]} {y + area[1]} {area[2]} {area[3]}")
                        gaps.extend(float(word) for word in words[2:])
                    spent = time.monotonic() - begun
                    after = cpu_ticks(process_tree(process.pid))
                    cpu = 100.0 * sum(t - before.get(pid, 0) for pid, t in after.items()) \
                        / CLOCK_TICKS / spent
                    figures = {
                        "settle ms": settle,
                        "PSS MB": pss,
                        "frames": len(gaps),
                        "median frame ms": statistics.median(gaps) if gaps else None,
                        "95th frame ms": percentile(gaps, 0.95),
                        "longest frame ms": max(gaps) if gaps else None,
                        "CPU while scrolling %": cpu,
                        "load": load_average(),
                    }
                finally:
                    stop_tree(process)
                results[subject.name].append(figures)
                print(f"round {index + 1} {subject.name}: " + ", ".join(
                    f"{k} {v:.4g}" for k, v in figures.items() if v is not None), flush=True)
    finally:
        probe.close()
    print(f"\nScrolling {options.scroll_items} items, {ticks} wheel notches every {every_ms} ms,"
          " three times a round; medians [ranges] over the rounds.\n")
    for key in results[subjects[0].name][0]:
        print(key)
        for subject in subjects:
            print(f"  {subject.name:<12} {summary([run.get(key) for run in results[subject.name]])}")
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("bundle", help="the bundle folder, for example build/Tessary")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--idle-seconds", type=float, default=30)
    parser.add_argument("--clicks", type=int, default=6, help="clicks per run")
    parser.add_argument("--quiet", type=float, default=5,
                        help="seconds without a change that count as settled")
    parser.add_argument("--big", action="store_true",
                        help="also measure the app on a generated 2,000-item workspace")
    parser.add_argument("--big-items", type=int, nargs="+", default=[2000, 4000])
    parser.add_argument("--baseline", metavar="BUNDLE",
                        help="also measure the app of another bundle in the same rounds, "
                        "its subjects named base-...")
    parser.add_argument("--page-work", action="store_true",
                        help="time the page's own work per document inside WebKitGTK")
    parser.add_argument("--page-items", type=int, nargs="+", default=[7, 600, 2000, 4000],
                        help="workspace sizes for --page-work (600 items make about 2 MB)")
    parser.add_argument("--page-runs", type=int, default=20)
    parser.add_argument("--stalls", action="store_true",
                        help="the main thread's longest stalls while a workspace changes")
    parser.add_argument("--stall-items", type=int, default=2000)
    parser.add_argument("--stall-seconds", type=float, default=60)
    parser.add_argument("--soak", action="store_true",
                        help="run the app on a changing workspace and print its memory")
    parser.add_argument("--minutes", type=int, default=10)
    parser.add_argument("--soak-items", type=int, default=50)
    parser.add_argument("--scroll", action="store_true",
                        help="frame times while a list scrolls, with WebKit's hardware "
                        "acceleration always and never")
    parser.add_argument("--scroll-items", type=int, default=300)
    parser.add_argument("--change-seconds", type=float, default=2)
    parser.add_argument("--rows", nargs="+", metavar="X,Y",
                        help="list rows to click, relative to the app window's corner")
    parser.add_argument("--shots", help="folder for a screenshot of each program's first round")
    parser.add_argument("--blank", help="the blank window (default: from the build tree)")
    parser.add_argument("--probe", help="the screen probe (default: from the build tree)")
    parser.add_argument("--keep", action="store_true", help="keep the working folder and logs")
    options = parser.parse_args()

    bundle = Path(options.bundle).resolve()
    options.bundle = str(bundle)
    if options.baseline:
        options.baseline = str(Path(options.baseline).resolve())
    tools = bundle.parent / "bench" / "desktop"
    options.blank = options.blank or str(tools / "tessary-blank-window")
    options.probe = options.probe or str(tools / "tessary-screen-probe")
    for path in (bundle / "tessary-desktop", Path(options.blank), Path(options.probe)):
        if not os.access(path, os.X_OK):
            sys.exit(f"measure: {path} is missing; build the default target first")
    if not os.environ.get("DISPLAY"):
        sys.exit("measure: no X display; run scripts/measure.sh, which starts one")
    if options.shots:
        Path(options.shots).mkdir(parents=True, exist_ok=True)

    work = tempfile.mkdtemp(prefix="tessary-measure.")
    print(f"bundle {bundle}; working folder {work}; "
          f"{os.cpu_count()} cores; load average {load_average()}", flush=True)
    try:
        if options.soak:
            soak(options, work)
        elif options.scroll:
            scrolling(options, work)
        elif options.page_work:
            page_work(options, work)
        elif options.stalls:
            stalls(options, work)
        else:
            rounds(options, work)
    finally:
        if options.keep:
            print(f"kept {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
