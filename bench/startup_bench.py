"""Start of the process to page load finished, median of several runs, for the demo bundle
and for bench/bare_webview showing the same page, with and (where bubblewrap can start) without
WebKit's web process sandbox, which the shell turns on where it can; and the resident memory of
each program with its web processes once the page has loaded."""

import os
import pathlib
import shutil
import statistics
import subprocess
import tempfile
import time

import harness

RUNS = 7
LOADED = "bench-loaded"
MARKER = f"<script>addEventListener('load', () => {{ document.title = '{LOADED}'; }});</script>"


def prepared_public(folder):
    public = os.path.join(folder, "public")
    shutil.copytree(os.path.join(harness.SOURCE, "examples", "demo", "public"), public)
    index = pathlib.Path(public, "index.html")
    index.write_text(index.read_text().replace("</body>", MARKER + "</body>"))
    return public


def tree_rss_kib(pid):
    """Resident memory of the process and all its descendants."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                fields = pathlib.Path(f"/proc/{entry}/stat").read_text().rsplit(")", 1)[1].split()
                children.setdefault(int(fields[1]), []).append(int(entry))
            except OSError:
                pass
    total, pending = 0, [pid]
    while pending:
        current = pending.pop()
        try:
            for line in pathlib.Path(f"/proc/{current}/status").read_text().splitlines():
                if line.startswith("VmRSS:"):
                    total += int(line.split()[1])
        except OSError:
            pass
        pending.extend(children.get(current, []))
    return total


def sandbox_starts():
    """Whether bubblewrap can make the namespaces WebKit's sandbox needs on this machine."""
    probe = ["/usr/bin/bwrap", "--unshare-pid", "--unshare-net", "--ro-bind", "/", "/",
             "--proc", "/proc", "--dev", "/dev", "--", "true"]
    try:
        return subprocess.run(probe, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=10).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def measure(desktop, command, env):
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        harness.wait_until(lambda: desktop.windows_named(f"^{LOADED}$"), 60, interval=0.005,
                           what="the page to load")
        elapsed_ms = (time.monotonic() - start) * 1000
        time.sleep(1.0)
        rss_mb = tree_rss_kib(process.pid) / 1024
    finally:
        process.terminate()
        process.wait(timeout=10)
    return elapsed_ms, rss_mb


def main():
    folder = tempfile.mkdtemp(prefix="tavrin-bench-")
    try:
        public = prepared_public(folder)
        with harness.Desktop() as desktop:
            app = harness.App(desktop, public, name="BenchDemo")
            shell = [os.path.join(app.bundle, "Contents", "Linux", "tavrin")]
            bare = [os.path.join(harness.BUILD, "bin", "bare_webview"),
                    pathlib.Path(app.public, "index.html").as_uri()]
            sandboxed = dict(app.env(), BARE_WEBVIEW_SANDBOX="1")
            runs = [("shell", shell, app.env()), ("bare", bare, app.env())]
            if sandbox_starts():
                runs.append(("bare_sandboxed", bare, sandboxed))
            results = {name: [] for name, _, _ in runs}
            for _ in range(RUNS):
                for name, command, env in runs:
                    results[name].append(measure(desktop, command, env))
        startup = statistics.median(ms for ms, _ in results["shell"])
        startup_bare = statistics.median(ms for ms, _ in results["bare"])
        rss = statistics.median(mb for _, mb in results["shell"])
        rss_bare = statistics.median(mb for _, mb in results["bare"])
        print(f"bench: startup_ms {startup:.0f} ms")
        print(f"bench: startup_bare_ms {startup_bare:.0f} ms")
        if results.get("bare_sandboxed"):
            startup_sandboxed = statistics.median(ms for ms, _ in results["bare_sandboxed"])
            print(f"bench: startup_bare_sandboxed_ms {startup_sandboxed:.0f} ms "
                  "(the bare view with the same web process sandbox)")
            print(f"bench: startup_ratio {startup / startup_sandboxed:.2f} "
                  "(against the sandboxed bare view; goal <= 1.05)")
            print(f"bench: startup_unsandboxed_bare_ratio {startup / startup_bare:.2f} "
                  "(against the unsandboxed bare view: includes the sandbox's cost)")
        else:
            print(f"bench: startup_ratio {startup / startup_bare:.2f} (goal <= 1.05; no sandbox here)")
        print(f"bench: rss_total_mb {rss:.0f} MiB")
        print(f"bench: rss_total_bare_mb {rss_bare:.0f} MiB")
        print(f"bench: rss_ratio {rss / rss_bare:.2f} (the shell's memory over the bare view's)")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
