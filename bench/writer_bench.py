"""16 MiB written by a page through the file writer, from the call to its callback, median of
several runs: as a byte array (writeBinaryArray) against the page's own JSON.stringify of the
same argument, and as Base64 (base64ToFile) against the page's own btoa of the same bytes. The
time until each call returned shows how much of it is the callback (for Base64 the callback
hands the page back its whole text, which the page checks). Raw file writes of 16 MiB to the same folder are printed for
reference. WRITER_BENCH_RUNS sets the number of runs."""

import json
import os
import shutil
import statistics
import tempfile
import time

import harness

RUNS = int(os.environ.get("WRITER_BENCH_RUNS", "5"))
SIZE = 16 << 20

PAGE = """<meta charset="utf-8"><title>loading</title><script>
var folder = FOLDER, runs = RUNS, size = SIZE;
var writer = tavrin.binaryFileWriter;
var bytes = new Array(size);
for (var i = 0; i < size; i++) bytes[i] = (i * 2654435761 >>> 13) & 255;
var chunks = [];
for (var at = 0; at < size; at += 32768)
  chunks.push(String.fromCharCode.apply(null, bytes.slice(at, at + 32768)));
var binary = chunks.join("");
var timings = {write: [], writeCall: [], stringify: [], base64: [], base64Call: [], encode: []};

function fail(why) { document.title = "fail " + why; }

function byteRun(run) {
  if (run == runs) return base64Run(0);
  var started = performance.now();
  var text = JSON.stringify({filePath: folder + "/bytes.bin", data: bytes, callback: "byteDone"});
  timings.stringify.push(performance.now() - started);
  var called = performance.now();
  window.byteDone = function (result) {
    timings.write.push(performance.now() - called);
    if (!result.success || result.bytesWritten != size) return fail(JSON.stringify(result));
    setTimeout(function () { byteRun(run + 1); }, 50);
  };
  writer.writeBinaryArray(text);
  timings.writeCall.push(performance.now() - called);
}

function base64Run(run) {
  if (run == runs) { document.title = "done " + JSON.stringify(timings); return; }
  var started = performance.now();
  var encoded = btoa(binary);
  timings.encode.push(performance.now() - started);
  var text = JSON.stringify({filePath: folder + "/base64.bin", base64String: encoded,
                             callback: "base64Done"});
  var called = performance.now();
  window.base64Done = function (result) {
    timings.base64.push(performance.now() - called);
    if (!result.success || result.bytesWritten != size || result.base64Code !== encoded)
      return fail(JSON.stringify(result).slice(0, 200));
    setTimeout(function () { base64Run(run + 1); }, 50);
  };
  writer.base64ToFile(text);
  timings.base64Call.push(performance.now() - called);
}

setTimeout(function () { try { byteRun(0); } catch (e) { fail(e); } }, 100);
</script>"""


def raw_write_mbps(folder):
    data = os.urandom(SIZE)
    path = os.path.join(folder, "raw.bin")
    times = []
    for _ in range(RUNS):
        started = time.monotonic()
        descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        view = memoryview(data)
        while view:
            view = view[os.write(descriptor, view):]
        os.close(descriptor)
        times.append(time.monotonic() - started)
    return SIZE / (1 << 20) / statistics.median(times)


def main():
    folder = tempfile.mkdtemp(prefix="tavrin-writer-bench-")
    try:
        page = (PAGE.replace("FOLDER", json.dumps(folder)).replace("RUNS", str(RUNS))
                .replace("SIZE", str(SIZE)))
        with harness.Desktop() as desktop, \
                harness.App(desktop, harness.fixture({"index.html": page}), name="WriterBench"):
            window = desktop.wait_for_window(".")
            title = desktop.wait_for_title(window, "^done |^fail", timeout=150)
        if not title.startswith("done "):
            raise SystemExit(f"writer_bench: the page failed: {title}")
        timings = {name: statistics.median(values) for name, values in json.loads(title[5:]).items()}
        print(f"bench: write_binary_ms {timings['write']:.0f} ms")
        print(f"bench: write_binary_stringify_ms {timings['stringify']:.0f} ms")
        print(f"bench: write_binary_ratio {timings['write'] / timings['stringify']:.2f} (goal <= 2)")
        print(f"bench: write_binary_call_ms {timings['writeCall']:.0f} ms (until the call returned)")
        print(f"bench: base64_ms {timings['base64']:.0f} ms")
        print(f"bench: base64_encode_ms {timings['encode']:.0f} ms")
        print(f"bench: base64_ratio {timings['base64'] / timings['encode']:.2f} (goal <= 2)")
        print(f"bench: base64_call_ms {timings['base64Call']:.0f} ms (until the call returned)")
        print(f"bench: raw_write_MBps {raw_write_mbps(folder):.0f} MB/s")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
