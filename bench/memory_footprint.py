"""The measuring side of bench/memory-footprint; runs on the test desktop that the script starts.
Kelto's first start, a later start and the peer (the least WebKitGTK program, bench/webkit_window.py)
are measured in turn in each round.
PSS splits each shared page among all processes that map it, on the whole machine: other WebKit
programs running meanwhile lower the figure, so the count of them is printed with each round."""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))
from e2e.desktop import KELTO, children_of  # noqa: E402

ROUNDS = int(os.environ.get("ROUNDS", "3"))
SETTLE_SECONDS = float(os.environ.get("SETTLE_SECONDS", "5"))
# At most this many times the peer, in the same round.
GOAL_RATIO = 1.15


def home_env(root):
    home = root / "home"
    env = dict(os.environ)
    env.update(HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"), XDG_DATA_HOME=str(home / ".local/share"),
               XDG_CACHE_HOME=str(home / ".cache"), XDG_RUNTIME_DIR=str(root / "run"), TMPDIR=str(root / "tmp"),
               KELTO_UPDATE_URL="http://127.0.0.1:9/releases/kelto-update.json")
    for folder in (home, root / "tmp"):
        folder.mkdir(parents=True)
    (root / "run").mkdir(mode=0o700)
    return env


def tree(pid):
    """`pid` and every process below it, parents first."""
    found = [pid]
    for child in children_of(pid):
        found += tree(child)
    return found


def name_of(pid):
    try:
        # The command name is cut at 15 characters; the program's path is not.
        return Path(Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[0].decode()).name
    except (OSError, UnicodeDecodeError):
        return "?"


def sizes_kib(pid):
    """The process's proportional and private set sizes, or None once it is gone (or is a kernel
    thread)."""
    try:
        fields = {}
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines()[1:]:
            key, value = line.split(":", 1)
            fields[key] = int(value.split()[0])
        return fields["Pss"], fields["Private_Clean"] + fields["Private_Dirty"]
    except (OSError, KeyError, ValueError):
        return None


def others_mapping(library, ours):
    """How many processes outside `ours` map `library`: each takes its share of the library's
    pages, so our PSS is lower the more of them run."""
    count = 0
    for entry in os.listdir("/proc"):
        if entry.isdigit() and int(entry) not in ours:
            try:
                if library in Path(f"/proc/{entry}/maps").read_bytes():
                    count += 1
            except OSError:
                pass
    return count


# The system's interpreter: PyGObject and WebKit's bindings are Debian packages.
PEER = ["/usr/bin/python3", str(Path(__file__).resolve().parent / "webkit_window.py")]


def paints_on_cpu(env):
    """Kelto paints pages on the CPU when no GPU render node is usable; the peer gets the same, so
    the two differ only in what they show."""
    dri = Path("/dev/dri")
    nodes = [node for node in dri.glob("renderD*") if os.access(node, os.R_OK | os.W_OK)] if dri.is_dir() else []
    if not nodes:
        env.setdefault("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1")


def measure_once(command, reviewed):
    """The sizes of `command` and every process under it SETTLE_SECONDS after its start, in a home of
    its own; `reviewed` starts Kelto as on every start after the first (the setup checklist, shown
    once, already closed)."""
    root = Path(tempfile.mkdtemp(prefix="kelto-bench-"))
    env = home_env(root)
    if reviewed:
        settings = root / "home/.config/app.vam.kelto"
        settings.mkdir(parents=True)
        (settings / "settings.json").write_text('{"setupReviewed": true}')
    if command is PEER:
        paints_on_cpu(env)
    log = open(root / "run.log", "w")
    process = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        time.sleep(SETTLE_SECONDS)
        if process.poll() is not None:
            log.close()
            sys.exit(f"memory-footprint: {command[0]} ended early:\n{(root / 'run.log').read_text()}")
        rows = []
        pids = tree(process.pid)
        for pid in pids:
            sizes = sizes_kib(pid)
            if sizes is not None:
                rows.append((name_of(pid), pid, *sizes))
        return rows, others_mapping(b"libwebkit2gtk", set(pids))
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        log.close()
        shutil.rmtree(root, ignore_errors=True)


RUNS = [
    ("Kelto, first start (setup checklist open)", [KELTO], False),
    ("Kelto, later start", [KELTO], True),
    ("peer: one WebKitGTK window, static page", PEER, False),
]


def main():
    totals = {title: [] for title, _, _ in RUNS}
    for round_number in range(1, ROUNDS + 1):
        # Interleaved, so a change in the machine's load touches every run alike.
        for title, command, reviewed in RUNS:
            rows, others = measure_once(command, reviewed)
            total = sum(pss for _, _, pss, _ in rows)
            totals[title].append(total)
            print(f"round {round_number}, {title}: {SETTLE_SECONDS:g} s after start; "
                  f"{others} other processes map the WebKit library")
            print(f"  {'process':<24} {'pid':>8} {'PSS':>12} {'private':>12}")
            for name, pid, pss, private in rows:
                print(f"  {name:<24} {pid:>8} {pss / 1024:8.1f} MiB {private / 1024:8.1f} MiB")
            private = sum(private for _, _, _, private in rows)
            print(f"  {'total':<24} {len(rows):>8} {total / 1024:8.1f} MiB {private / 1024:8.1f} MiB")
    peers = totals[RUNS[-1][0]]
    print(f"median PSS total over {ROUNDS} rounds, and each round's total over the peer's of that round:")
    for title, command, _ in RUNS:
        median = statistics.median(totals[title]) / 1024
        if command is PEER:
            print(f"  {title}: {median:.1f} MiB")
            continue
        ratios = [ours / peer for ours, peer in zip(totals[title], peers)]
        ratio = statistics.median(ratios)
        verdict = "met" if ratio <= GOAL_RATIO else "NOT met"
        print(f"  {title}: {median:.1f} MiB, {ratio:.2f}x the peer (range {min(ratios):.2f}-{max(ratios):.2f}; "
              f"goal <= {GOAL_RATIO}x: {verdict})")

main()
