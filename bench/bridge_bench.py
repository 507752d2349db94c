"""Runs bench/bridge_bench/index.html on the test shell under Xvfb, reads its figures from the
application's log, runs the socket ping-pong floor and the awaited-bind baseline, and prints
each figure with its same-run baseline and goal.

The page runs on the shared-memory transport (the default), on the socket transport, and held
to two cores and to one (taskset) with and without the caller's spin, which shows where the
spin pays. BRIDGE_BENCH_SPINS="0,5,30" adds a run per spin time in microseconds."""

import os
import re
import subprocess
import sys

import harness

GOALS = {"bridge_ratio": 0.7, "callback_ratio": 2.0, "bridge_bulk_MBps": 300.0, "awaited_ratio": 10.0,
         "bridge_bulk_result_MBps": 600.0, "path_text_ratio": 10.0, "bridge_1core_ratio": 1.0}
PATH_TEXT_BYTES = 10 << 20
TWO_CORES = ["taskset", "-c", "0,1"]
ONE_CORE = ["taskset", "-c", "0"]


def run_page(shell, env=None, prefix=None):
    """The figures the bench page logs, with `env` added to the application's environment."""
    public = os.path.join(harness.SOURCE, "bench", "bridge_bench")
    figures = {}
    with harness.Desktop() as desktop:
        app = harness.App(desktop, public, name="BridgeBench", shell=shell)
        app.extra_env = env or {}
        if prefix:
            app.prefix = prefix
        with app:
            app.wait_for_log("bench: done", timeout=120)
            for line in app.log():
                if "bench: failed" in line:
                    sys.exit(line)
                found = re.search(r"bench: (\w+) ([\d.]+)", line)
                if found:
                    figures[found.group(1)] = float(found.group(2))
    return figures


def pingpong(prefix=()):
    program = os.path.join(harness.BUILD, "bin", "socket_pingpong")
    return float(subprocess.run([*prefix, program], check=True, capture_output=True, text=True).stdout)


def awaited_bind(*arguments):
    """Microseconds per awaited call through a script message handler answered by evaluation;
    given a text length, milliseconds per call passing a text of that length."""
    program = os.path.join(harness.BUILD, "bin", "awaited_bind")
    with harness.Desktop() as desktop:
        out = subprocess.run([program, *map(str, arguments)], env=desktop.env, check=True,
                             capture_output=True, text=True, timeout=120).stdout
    return float(out.split()[-1])


def main():
    shell = os.path.join(harness.BUILD, "bin", "tavrin-test-shell")
    for program in (shell, *(os.path.join(harness.BUILD, "bin", name)
                             for name in ("socket_pingpong", "awaited_bind", "jsc_probe",
                                          "doorbell_pingpong", "handover_pingpong"))):
        if not os.path.exists(program):
            sys.exit(f"bridge_bench: {program} is missing; build first")
    shared = run_page(shell)
    socket_only = run_page(shell, {"TAVRIN_BRIDGE_TRANSPORT": "socket"})
    socket_us = pingpong()
    awaited_us = awaited_bind()
    awaited_text_ms = awaited_bind(PATH_TEXT_BYTES)
    held = {}
    for name, cores in (("2core", TWO_CORES), ("1core", ONE_CORE)):
        held[name] = (run_page(shell, prefix=cores)["bridge_sync_us"],
                      run_page(shell, {"TAVRIN_BRIDGE_SPIN_US": "0"}, prefix=cores)["bridge_sync_us"],
                      run_page(shell, {"TAVRIN_BRIDGE_SPIN_US": "30"}, prefix=cores)["bridge_sync_us"],
                      pingpong(cores))
    probe = jsc_probe()
    doorbell = subprocess.run([os.path.join(harness.BUILD, "bin", "doorbell_pingpong")], check=True,
                              capture_output=True, text=True).stdout.split()
    handover = subprocess.run([*ONE_CORE, os.path.join(harness.BUILD, "bin", "handover_pingpong")],
                              check=True, capture_output=True, text=True).stdout.split()

    sync_us = shared["bridge_sync_us"]
    callback_us = shared["callback_roundtrip_us"]
    print(f"bench: bridge_sync_us {sync_us:.2f} us (median per no-op call from page script)")
    print(f"bench: socket_roundtrip_us {socket_us:.2f} us (raw ping-pong between two processes)")
    print(f"bench: bridge_ratio {sync_us / socket_us:.2f} (goal <= {GOALS['bridge_ratio']})")
    print(f"bench: bridge_sync_socket_us {socket_only['bridge_sync_us']:.2f} us "
          f"(the same call on the socket transport, {socket_only['bridge_sync_us'] / socket_us:.2f}x "
          f"the ping-pong)")
    print(f"bench: awaited_bind_us {awaited_us:.2f} us (awaited promise through a script message "
          f"handler answered by evaluation)")
    print(f"bench: awaited_ratio {awaited_us / sync_us:.1f} (awaited bind / sync call, "
          f"goal >= {GOALS['awaited_ratio']:.0f})")
    for name, (chosen, no_spin, spin, floor) in held.items():
        print(f"bench: bridge_sync_{name}_us {chosen:.2f} us (held to {name[0]} core(s), the spin "
              f"chosen for them)")
        print(f"bench: bridge_sync_{name}_nospin_us {no_spin:.2f} us (held alike, no spin)")
        print(f"bench: bridge_sync_{name}_spin30_us {spin:.2f} us (held alike, 30 us spin)")
        print(f"bench: socket_roundtrip_{name}_us {floor:.2f} us (ping-pong held alike)")
        goal = GOALS.get(f"bridge_{name}_ratio", GOALS["bridge_ratio"])
        print(f"bench: bridge_{name}_ratio {chosen / floor:.2f} (goal <= {goal})")
    print(f"bench: futex_roundtrip_1core_us {float(handover[1]):.2f} us (the transport's floor on "
          f"one core: a futex-waiting call, both ends blocking, no script or dispatch)")
    print(f"bench: handover_roundtrip_1core_us {float(handover[3]):.2f} us (the same, the answerer "
          f"yielding to the caller it woke as the application does)")
    print(f"bench: callback_roundtrip_us {callback_us:.2f} us "
          f"({callback_us / sync_us:.2f}x the sync call, goal <= {GOALS['callback_ratio']}x)")
    print(f"bench: callback_roundtrip_socket_us {socket_only['callback_roundtrip_us']:.2f} us "
          f"(on the socket transport)")
    print(f"bench: bridge_bulk_MBps {shared['bridge_bulk_MBps']:.0f} MB/s ASCII "
          f"(goal >= {GOALS['bridge_bulk_MBps']:.0f})")
    print(f"bench: bridge_bulk_socket_MBps {socket_only['bridge_bulk_MBps']:.0f} MB/s ASCII "
          f"(on the socket transport)")
    print(f"bench: bridge_bulk_nonascii_MBps {shared['bridge_bulk_nonascii_MBps']:.0f} MB/s")
    print(f"bench: bridge_bulk_result_MBps {shared['bridge_bulk_result_MBps']:.0f} MB/s ASCII answer "
          f"(the argument's way {shared['bridge_bulk_MBps']:.0f}, goal >= "
          f"{GOALS['bridge_bulk_result_MBps']:.0f})")
    path_ms = shared["path_text_ms"]
    print(f"bench: path_text_ms {path_ms:.2f} ms (10 MiB text to path.pathIsExist)")
    print(f"bench: awaited_bind_text_ms {awaited_text_ms:.2f} ms (the same text through the "
          f"awaited bind)")
    print(f"bench: path_text_ratio {awaited_text_ms / path_ms:.1f} (awaited bind / bridge, "
          f"goal >= {GOALS['path_text_ratio']:.0f})")
    print(f"bench: doorbell_eventfd_us {float(doorbell[1]):.2f} us (ring, wake from poll, answer "
          f"in shared memory)")
    print(f"bench: doorbell_socket_us {float(doorbell[3]):.2f} us (the same with a byte on the "
          f"socket as the doorbell)")
    for spin in filter(None, os.environ.get("BRIDGE_BENCH_SPINS", "").split(",")):
        figures = run_page(shell, {"TAVRIN_BRIDGE_SPIN_US": spin})
        print(f"bench: bridge_sweep_spin{spin}_us {figures['bridge_sync_us']:.2f} us (spin {spin} us)")
        two = run_page(shell, {"TAVRIN_BRIDGE_SPIN_US": spin}, prefix=TWO_CORES)
        print(f"bench: bridge_sweep_2core_spin{spin}_us {two['bridge_sync_us']:.2f} us "
              f"(spin {spin} us, two cores)")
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
