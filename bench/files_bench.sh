#!/usr/bin/env bash
# The window object's findFile and copyDir against the system's own tools, on trees made here
# in a temporary folder and removed afterwards. files_bench calls the operations' logic
# directly (argument text in, callback text out) rather than through a page. Each side runs
# five times, alternating; the medians are compared. Then both sides again held to two cores
# (taskset), where the shell's walk and copy use two threads. Both sides read a warm page
# cache: the tree is read once before the rounds. Expects the build folder in TAVRIN_BUILD.
set -euo pipefail

: "${TAVRIN_BUILD:?set TAVRIN_BUILD to the build folder}"
files_bench="$TAVRIN_BUILD/bin/files_bench"
[ -x "$files_bench" ] || { echo "files_bench: $files_bench is missing; build first" >&2; exit 1; }
for tool in find grep cp python3 taskset; do
  command -v "$tool" >/dev/null || { echo "files_bench: $tool is missing" >&2; exit 1; }
done

rounds=5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
two_cores=()
[ "$(nproc)" -ge 2 ] && two_cores=(taskset -c 0,1)

seconds() {  # COMMAND...: the wall time of one run, in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }'
}

median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'
}

# 100,000 entries: 1,020 folders in two levels holding 98,980 files; one name in a hundred
# holds "needle".
python3 - "$work/tree" <<'PY'
import os, sys
root = sys.argv[1]
files = 100000 - 20 - 20 * 50
for top in range(20):
    for sub in range(50):
        folder = os.path.join(root, f"top{top:02d}", f"sub{sub:02d}")
        os.makedirs(folder)
        for item in range(min(99, files)):
            name = f"needle-{item}.txt" if item == 7 else f"item-{item:02d}.dat"
            open(os.path.join(folder, name), "w").close()
        files -= min(99, files)
PY
entries=$(find "$work/tree" -mindepth 1 | wc -l)

find_grep() { "$@" find "$work/tree" | "$@" grep -F needle; }
ours_find() { "$@" "$files_bench" find "$work/tree" needle; }
[ "$(ours_find)" = "$(find_grep | wc -l)" ] || { echo "files_bench: findFile and find disagree" >&2; exit 1; }

find_figures() {  # [taskset ...]: the medians of both sides
  local ours=() theirs=()
  for _ in $(seq "$rounds"); do
    theirs+=("$(seconds find_grep "$@")")
    ours+=("$(seconds ours_find "$@")")
  done
  find_ours=$(median "${ours[@]}")
  find_theirs=$(median "${theirs[@]}")
}

find_figures
echo "bench: findfile_seconds $find_ours s ($entries entries; findFile's logic called directly by files_bench, not through a page)"
echo "bench: find_grep_seconds $find_theirs s (find DIR | grep -F)"
echo "bench: findfile_ratio $(ratio "$find_ours" "$find_theirs") (goal <= 0.5)"
if [ ${#two_cores[@]} -gt 0 ]; then
  find_figures "${two_cores[@]}"
  echo "bench: findfile_2core_seconds $find_ours s (both sides held to cores 0 and 1)"
  echo "bench: find_grep_2core_seconds $find_theirs s"
  echo "bench: findfile_2core_ratio $(ratio "$find_ours" "$find_theirs") (for comparison)"
fi
rm -rf "$work/tree"

# 1 GiB: 16 folders of 64 files of 1 MiB each, and room for a copy of it beside.
needed=$(( (2 * 1024 + 256) * 1048576 ))
free=$(df --output=avail -B1 "$work" | tail -1)
if [ "$free" -lt "$needed" ]; then
  echo "files_bench: the copy needs $((needed / 1048576)) MiB free in $(dirname "$work"), there are $((free / 1048576)); no copy figures" >&2
  exit 1
fi
head -c 1048576 /dev/urandom >"$work/block"
for folder in $(seq -w 1 16); do
  mkdir -p "$work/src/part$folder"
  for file in $(seq -w 1 64); do cp "$work/block" "$work/src/part$folder/file$file.bin"; done
done
size=$(du -sb "$work/src" | cut -f1)
sync

copy_once() {  # KIND [taskset ...]: one timed copy into a fresh destination, then it is removed
  local kind=$1 took
  shift
  if [ "$kind" = ours ]; then
    took=$(seconds "$@" "$files_bench" copy "$work/src" "$work/dest")
  else
    took=$(seconds "$@" cp -r "$work/src" "$work/dest")
  fi
  [ "$(du -sb "$work/dest" | cut -f1)" = "$size" ] || { echo "files_bench: $kind copied a different size" >&2; exit 1; }
  rm -rf "$work/dest"
  sync
  echo "$took"
}

copy_figures() {  # [taskset ...]: the medians of both sides
  local ours=() theirs=()
  for _ in $(seq "$rounds"); do
    theirs+=("$(copy_once cp "$@")")
    ours+=("$(copy_once ours "$@")")
  done
  copy_ours=$(median "${ours[@]}")
  copy_theirs=$(median "${theirs[@]}")
}

copy_once ours >/dev/null  # brings the source into the page cache for both sides
copy_figures
echo "bench: copydir_seconds $copy_ours s ($size bytes; copyDir's logic called directly by files_bench, not through a page)"
echo "bench: cp_r_seconds $copy_theirs s (cp -r)"
echo "bench: copydir_ratio $(ratio "$copy_ours" "$copy_theirs") (goal <= 0.7)"
if [ ${#two_cores[@]} -gt 0 ]; then
  copy_figures "${two_cores[@]}"
  echo "bench: copydir_2core_seconds $copy_ours s (both sides held to cores 0 and 1)"
  echo "bench: cp_r_2core_seconds $copy_theirs s"
  echo "bench: copydir_2core_ratio $(ratio "$copy_ours" "$copy_theirs") (for comparison)"
fi
