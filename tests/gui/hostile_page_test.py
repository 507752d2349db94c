"""A hostile page: every operation of every bridge object, as the page finds them on the root
object, called with values of every wrong kind. The application stays up, keeps answering, and
nothing outside the test's own folders changes."""

import os
import subprocess
import threading
import unittest

import harness

# Operations that end the application on purpose.
LEAVES_THE_APPLICATION = {"app.terminate"}

PAGE = r"""<!doctype html><title>start</title>
<script>
let answers = 0;
function cb() { answers += 1; }
const huge = 'x'.repeat(4 << 20);
const deep = '['.repeat(100000) + ']'.repeat(100000);
const wrongTypes = JSON.stringify({callback: 5, filePath: [], src: {}, dest: true, path: 7,
  url: null, types: 'txt', key: [], value: {a: [1]}, title: 3, action: {}, x: 'left', y: [],
  width: {}, height: 'tall', appInfo: 'no', data: 1, base64Code: [], fileName: {}});
const hostile = ['not json', '', 42, -1, 1e308, NaN, {}, {a: 1}, [], [1, 'b'], null, undefined,
  true, huge, deep, wrongTypes, '{"filePath":"a\u0000b","src":"\u0000","callback":"cb"}',
  '{"filePath":"\ud800","title":"\udfff","callback":"c\u0000b"}', '\ud800', 'a\u0000b',
  '{"callback":"cb","url":"javascript:alert(1)"}', function () {}, Symbol.iterator];
const skipped = new Set(SKIPPED);
const called = [];
const slow = [];
let broken = '';
function objects() {
  return Object.keys(tavrin).filter(name => tavrin[name] && typeof tavrin[name] === 'object');
}
async function run() {
  for (const objectName of objects()) {
    const object = tavrin[objectName];
    for (const name of Object.keys(object)) {
      if (typeof object[name] !== 'function' || skipped.has(objectName + '.' + name)) continue;
      called.push(objectName + '.' + name);
      const started = performance.now();
      // An operation that shows a modal panel waits for the dismisser each time; after a few
      // seconds of that its remaining values are left out, so the run stays bounded.
      for (const value of hostile) {
        if (performance.now() - started > 3000) break;
        for (const args of [[value], [value, value], []]) {
          try { object[name](...args); } catch (e) {}
        }
      }
      const spent = performance.now() - started;
      if (spent > 500) slow.push(objectName + '.' + name + '=' + Math.round(spent));
      if (typeof tavrin.path.homeDir() !== 'string' && !broken) broken = objectName + '.' + name;
      await new Promise(resolve => setTimeout(resolve, 0));
    }
  }
  console.log('slow ' + slow.join(' ') + ' broken ' + broken);
  const home = tavrin.path.homeDir();
  document.title = 'hostile done ' + called.length + ' home ' + (typeof home) +
      ' broken [' + broken + '] slow ' + slow.join(' ');
}
setTimeout(run, 100);
</script>"""


def snapshot(folder):
    """Names and modification times of everything below `folder`, links not followed."""
    seen = {}
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(top, name)
            try:
                seen[path] = os.lstat(path).st_mtime_ns
            except FileNotFoundError:
                pass
    return seen


class DialogDismisser(threading.Thread):
    """Answers every window other than the main one with Escape, as a user would dismiss
    panels and alerts that the hostile calls open."""

    def __init__(self, desktop):
        super().__init__(daemon=True)
        self.desktop = desktop
        self.main = None
        self.stopping = threading.Event()

    def run(self):
        while not self.stopping.wait(0.1):
            if self.main is None:
                continue
            for window in self.desktop.windows_named("."):
                if window != self.main:
                    self.desktop.x(["xdotool", "windowfocus", str(window), "key", "Escape"])


class HostilePageTest(unittest.TestCase):
    def test_every_operation_survives_wrong_arguments(self):
        page = PAGE.replace("SKIPPED", repr(sorted(LEAVES_THE_APPLICATION)))
        watched = [harness.SOURCE]
        before = {folder: snapshot(folder) for folder in watched if os.path.isdir(folder)}
        with harness.Desktop() as desktop:
            app = harness.App(desktop, harness.fixture({"index.html": page}))
            dismisser = DialogDismisser(desktop)
            dismisser.start()
            try:
                executable = os.path.join(app.bundle, "Contents", "Linux", "tavrin")
                work = os.path.join(app.root, "work")
                os.makedirs(work)
                env = app.env()
                env["TMPDIR"] = os.path.join(app.root, "tmp")
                os.makedirs(env["TMPDIR"])
                app.process = subprocess.Popen([executable], env=env, cwd=work,
                                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                               text=True, errors="replace")
                threading.Thread(target=app._read, daemon=True).start()
                dismisser.main = desktop.wait_for_window("^start$")
                title = desktop.wait_for_title(dismisser.main, r"^hostile done \d+")
                self.assertIsNone(app.process.poll())
                print(title, flush=True)
                count = int(title.split()[2])
                self.assertGreater(count, 50, "operations the page found on the root object")
                self.assertIn(" home string broken [] ", title, "the bridge kept answering")
            except BaseException:
                print("---- application log ----\n" + "\n".join(app.log()[-200:]), flush=True)
                raise
            finally:
                dismisser.stopping.set()
                app.__exit__(None, None, None)
        for folder, files in before.items():
            after = snapshot(folder)
            changed = sorted(path for path in set(files) | set(after)
                             if files.get(path) != after.get(path))
            changed = [path for path in changed
                       if not any(part in path for part in ("/build", "__pycache__", "/.git"))]
            self.assertEqual(changed, [], f"changed below {folder}")


if __name__ == "__main__":
    harness.main()
