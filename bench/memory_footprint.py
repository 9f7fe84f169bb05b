"""The measuring side of bench/memory-footprint; runs on the test desktop that the script starts.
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
GOAL_MIB = 300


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


def measure_once():
    root = Path(tempfile.mkdtemp(prefix="kelto-bench-"))
    env = home_env(root)
    log = open(root / "kelto.log", "w")
    kelto = subprocess.Popen([KELTO], env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        time.sleep(SETTLE_SECONDS)
        if kelto.poll() is not None:
            log.close()
            sys.exit(f"memory-footprint: kelto ended early:\n{(root / 'kelto.log').read_text()}")
        rows = []
        pids = tree(kelto.pid)
        for pid in pids:
            sizes = sizes_kib(pid)
            if sizes is not None:
                rows.append((name_of(pid), pid, *sizes))
        return rows, others_mapping(b"libwebkit2gtk", set(pids))
    finally:
        kelto.send_signal(signal.SIGTERM)
        try:
            kelto.wait(timeout=15)
        except subprocess.TimeoutExpired:
            kelto.kill()
            kelto.wait()
        log.close()
        shutil.rmtree(root, ignore_errors=True)


def main():
    totals = []
    for round_number in range(1, ROUNDS + 1):
        rows, others = measure_once()
        total = sum(pss for _, _, pss, _ in rows)
        totals.append(total)
        print(f"round {round_number}: {SETTLE_SECONDS:g} s after start; {others} other processes map the WebKit library")
        print(f"  {'process':<24} {'pid':>8} {'PSS':>12} {'private':>12}")
        for name, pid, pss, private in rows:
            print(f"  {name:<24} {pid:>8} {pss / 1024:8.1f} MiB {private / 1024:8.1f} MiB")
        private = sum(private for _, _, _, private in rows)
        print(f"  {'total':<24} {len(rows):>8} {total / 1024:8.1f} MiB {private / 1024:8.1f} MiB")
    median = statistics.median(totals) / 1024
    verdict = "met" if median < GOAL_MIB else "NOT met"
    print(f"median PSS total over {ROUNDS} rounds: {median:.1f} MiB (goal < {GOAL_MIB} MiB: {verdict})")


main()
