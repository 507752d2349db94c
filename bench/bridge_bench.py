"""Runs bench/bridge_bench/index.html on the test shell under Xvfb, reads its figures from the
application's log, runs the socket ping-pong floor, and prints both with their ratios."""

import os
import re
import subprocess
import sys

import harness

GOALS = {"bridge_ratio": 1.5, "callback_ratio": 2.0, "bridge_bulk_MBps": 300.0}


def main():
    shell = os.path.join(harness.BUILD, "bin", "tavrin-test-shell")
    pingpong = os.path.join(harness.BUILD, "bin", "socket_pingpong")
    for program in (shell, pingpong):
        if not os.path.exists(program):
            sys.exit(f"bridge_bench: {program} is missing; build first")
    public = os.path.join(harness.SOURCE, "bench", "bridge_bench")
    figures = {}
    with harness.Desktop() as desktop, harness.App(desktop, public, name="BridgeBench", shell=shell) as app:
        app.wait_for_log("bench: done", timeout=120)
        for line in app.log():
            if "bench: failed" in line:
                sys.exit(line)
            found = re.search(r"bench: (\w+) ([\d.]+)", line)
            if found:
                figures[found.group(1)] = float(found.group(2))
    socket_us = float(subprocess.run([pingpong], check=True, capture_output=True, text=True).stdout)
    probe = jsc_probe()

    sync_us = figures["bridge_sync_us"]
    callback_us = figures["callback_roundtrip_us"]
    print(f"bench: bridge_sync_us {sync_us:.2f} us (median per no-op call from page script)")
    print(f"bench: socket_roundtrip_us {socket_us:.2f} us (raw ping-pong between two processes)")
    print(f"bench: bridge_ratio {sync_us / socket_us:.2f} (goal <= {GOALS['bridge_ratio']})")
    print(f"bench: callback_roundtrip_us {callback_us:.2f} us "
          f"({callback_us / sync_us:.2f}x the sync call, goal <= {GOALS['callback_ratio']}x)")
    print(f"bench: bridge_bulk_MBps {figures['bridge_bulk_MBps']:.0f} MB/s ASCII "
          f"(goal >= {GOALS['bridge_bulk_MBps']:.0f})")
    print(f"bench: bridge_bulk_nonascii_MBps {figures['bridge_bulk_nonascii_MBps']:.0f} MB/s")
    print(f"bench: bridge_bulk_result_MBps {figures['bridge_bulk_result_MBps']:.0f} MB/s ASCII answer")
    for name, value in probe.items():
        print(f"bench: jsc_{name} {value:.3f} us (in-page native function, no bridge)")


def jsc_probe():
    """The JavaScriptCore C interface against its GLib wrappers, per native call in a page."""
    program = os.path.join(harness.BUILD, "bin", "jsc_probe")
    folder = os.path.join(harness.BUILD, "lib", "jsc-probe")
    with harness.Desktop() as desktop:
        out = subprocess.run([program, folder], env=desktop.env, check=True, capture_output=True,
                             text=True, timeout=120).stdout.split()
    return {out[i]: float(out[i + 1]) for i in range(0, len(out) - 1, 2)}


if __name__ == "__main__":
    main()
