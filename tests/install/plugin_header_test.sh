#!/usr/bin/env bash
# An author's build of a plug-in: the public headers and the pkg-config file installed into a
# fresh prefix, then the sample plug-in compiled as C++17 and the header compiled as strict C,
# with nothing but the installed header on the include path.
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" --component headers >/dev/null
export PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name tavrin.pc)")
cflags=$(echo $(pkg-config --cflags tavrin))
included=$(realpath "${cflags#-I}")
[ "$included/tavrin/plugin.h" -ef "$prefix/include/tavrin/plugin.h" ] ||
  { echo "pkg-config names $cflags, not the installed headers"; exit 1; }

g++ -std=c++17 -Wall -Wextra -Wpedantic -Werror -fPIC -shared -fvisibility=hidden $cflags \
  "$source/examples/plugins/sample_task/sample_task.cpp" -o "$prefix/SampleTask.so" -pthread
nm -D --defined-only "$prefix/SampleTask.so" | grep -q ' T tavrin_plugin_entry$'

cat > "$prefix/probe.c" <<'C'
#include <tavrin/plugin.h>
static tavrin_status run(const char* argv, size_t length) { (void)argv; (void)length; return TAVRIN_STATUS_OK; }
static const tavrin_task_class probe = {sizeof(tavrin_task_class), "Probe", 0, 0, 0, 0, 0, 0, 0, run, 0};
static const tavrin_task_class* const classes[] = {&probe};
static const tavrin_plugin_module module = {sizeof(tavrin_plugin_module), TAVRIN_PLUGIN_API_MAJOR,
                                            TAVRIN_PLUGIN_API_MINOR, 0, 1, classes};
TAVRIN_PLUGIN_EXPORT const tavrin_plugin_module* tavrin_plugin_entry(void) { return &module; }
C
gcc -std=c99 -Wall -Wextra -Wpedantic -Werror -fPIC -shared $cflags "$prefix/probe.c" -o "$prefix/probe.so"
echo "plug-in header: installed, found by pkg-config, builds as C++17 and C99"
