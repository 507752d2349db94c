#!/usr/bin/env bash
# The script bridge: a no-op synchronous call from page script against a raw socket ping-pong
# between two processes (same run), a call to its callback, and a 16 MiB text argument.
# Expects TAVRIN_BUILD and TAVRIN_SOURCE.
set -euo pipefail
: "${TAVRIN_BUILD:?set TAVRIN_BUILD to the build folder}"
: "${TAVRIN_SOURCE:?set TAVRIN_SOURCE to the source folder}"
# The page reports through the shell's debug log.
TAVRIN_LOG=debug PYTHONPATH="$TAVRIN_SOURCE/tests/gui" python3 "$TAVRIN_SOURCE/bench/bridge_bench.py"
