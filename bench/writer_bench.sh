#!/usr/bin/env bash
# The file writer from page script: 16 MiB through writeBinaryArray and base64ToFile, against
# the page's own JSON.stringify and Base64 encoding of the same data, and raw file writes.
set -euo pipefail
: "${TAVRIN_BUILD:?set TAVRIN_BUILD to the build folder}"
: "${TAVRIN_SOURCE:?set TAVRIN_SOURCE to the source folder}"
for tool in Xvfb dbus-daemon python3; do
  command -v "$tool" >/dev/null || { echo "writer_bench: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done
PYTHONPATH="$TAVRIN_SOURCE/tests/gui" python3 "$TAVRIN_SOURCE/bench/writer_bench.py"
