#!/usr/bin/env bash
# Start-up time and memory of the demo bundle against a bare GTK + WebKitGTK window program.
set -euo pipefail
PYTHONPATH="$TAVRIN_SOURCE/tests/gui" python3 "$TAVRIN_SOURCE/bench/startup_bench.py"
