"""Runs the examples of reference pages in docs/api as written, in a real page of a packed
application (with the promise layer that --api adds): none throws, each answers (a promise
resolves, and a result that reports success says true). Examples that wait for a person's answer
in a modal alert or panel run too: the test answers the dialog as a person would. The desktop
has the test's own notification server and file manager, so the examples that need them find
them; the examples' files go to a temporary folder of the test's own."""

import json
import os
import re
import subprocess
import sys
import tempfile

import harness

HERE = os.path.dirname(os.path.abspath(__file__))
DOCS = os.path.join(harness.SOURCE, "docs", "api")
# Each stand-in service with its arguments (the file manager's record of its calls) and the line
# it prints once it owns its name.
SERVICES = [(["notification_server.py"], "owner"), (["file_manager_service.py", "calls.txt"], "ready")]
# The file that the open panel's example is given, in the examples' temporary folder.
CHOSEN = "chosen.txt"


def dialog_answers(folder):
    """{operation: (dialog title, [("key" | "type", text)])}: how a person answers the dialog
    that the operation's example shows. The last key is pressed again until the dialog closes:
    a file chooser busy completing the text typed lets a key go unheard now and then."""
    return {
        "notice.alert": ("Delete it?", [("key", "Escape")]),
        "window.openFile": ("Open a text", [("key", "ctrl+l"), ("type", os.path.join(folder, CHOSEN)),
                                            ("key", "Return")]),
        "window.saveFile": ("Save", [("key", "ctrl+a"), ("type", os.path.join(folder, "saved.txt")),
                                     ("key", "Return")]),
    }


def all_pages():
    """Every reference page of a bridge object in docs/api."""
    return sorted(name[:-3] for name in os.listdir(DOCS) if name.endswith(".md") and name != "README.md")


def documented_examples(pages):
    """[(operation, code)] in the pages' order: each ```js block under its heading."""
    examples = []
    for page in pages:
        heading = None
        text = harness.read_text(os.path.join(DOCS, page + ".md"))
        for block in re.split(r"^(#+ `[^`]+`.*)$", text, flags=re.M):
            found = re.match(r"#+ `([\w.]+)", block)
            if found:
                heading = found.group(1)
                continue
            for code in re.findall(r"```js\n(.*?)```", block, re.S):
                examples.append((heading, code.strip()))
    return examples


def answering_body(code):
    """The example as the body of an async function that answers what it answered: the value
    of its last declared constant, or of its last awaited statement."""
    declared = re.findall(r"^const (\w+) =", code, re.M)
    if declared:
        return code + f"\nreturn {declared[-1]};"
    lines = code.splitlines()
    if lines[-1].startswith("await "):
        lines[-1] = "return " + lines[-1]
    return "\n".join(lines)


RUNNER = r"""
const examples = %s;
const ending = %s;
const failures = [];
const AsyncFunction = Object.getPrototypeOf(async function () {}).constructor;
function reportsFailure(answer) {
  return answer !== null && typeof answer === 'object' && answer.success === false;
}
async function runAll() {
  for (const [index, [name, body, awaits, modal]] of examples.entries()) {
    document.title = `running ${index} ${name}`;
    // Lets the title reach the window before an example that freezes the page in a dialog.
    if (modal) await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    try {
      const answer = await new AsyncFunction(body)();
      if (awaits && answer === undefined) failures.push(`${name}: answered nothing`);
      else if (reportsFailure(answer)) failures.push(`${name}: ${JSON.stringify(answer)}`);
    } catch (error) {
      failures.push(`${name}: threw ${error}`);
    }
  }
  document.title = 'examples done ' + JSON.stringify(failures);
  // The example that ends the application runs once the test has read the answers and says so
  // with a file: the window may be hidden by then, out of reach of keys.
  const read = tavrin.path.tempDir() + '/answers read';
  const endWhenRead = () => tavrin.path.pathIsExist(read) === 1 ? new Function(ending)() : setTimeout(endWhenRead, 50);
  if (ending) endWhenRead();
}
window.addEventListener('load', runAll);
"""


def gi_python():
    """A Python that has GLib's bindings (python3-gi), for the stand-in services."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        if candidate and subprocess.run([candidate, "-c", "import gi"], capture_output=True).returncode == 0:
            return candidate
    return None


class Services:
    """The stand-in notification server and file manager on the desktop's session bus."""

    def __init__(self, desktop, python, folder):
        self.processes = []
        for (script, *arguments), ready in SERVICES:
            command = [python, os.path.join(HERE, script)] + [os.path.join(folder, a) for a in arguments]
            process = subprocess.Popen(command, env=desktop.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       text=True)
            self.processes.append(process)
            line = process.stdout.readline().strip()
            if line != ready:
                raise AssertionError(f"{script} did not start: {line!r}")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for process in self.processes:
            process.terminate()
            process.wait(timeout=10)


def run_examples(test, pages, last=(), ending=None, files=None, extra_pack_args=()):
    """Runs every example of `pages` in one page, those of the operations in `last` after the
    others (in that order), and `ending`'s example once the answers are read: it must end the
    application. `files` ({name: text}) join the page in the public folder, as an author's own
    pages would; `extra_pack_args` go to the packer."""
    python = gi_python()
    if not python:
        test.skipTest("no Python with GLib's bindings (python3-gi) for the stand-in services")
    examples = documented_examples(pages)
    names = [name for name, _ in examples]
    for name in list(last) + ([ending] if ending else []):
        test.assertIn(name, names, "an example the test orders is no longer documented")
    ordered = [e for e in examples if e[0] not in tuple(last) + (ending,)]
    ordered += [e for name in last for e in examples if e[0] == name]
    ending_code = next((code for name, code in examples if name == ending), None)
    with harness.Desktop(window_manager=True) as desktop:
        public = harness.fixture(files or {})
        app = harness.App(desktop, public, extra_pack_args=["--api", *extra_pack_args])
        folder = tempfile.mkdtemp(prefix="tmp-", dir=app.root)
        answers = {name: answer for name, answer in dialog_answers(folder).items() if name in names}
        runs = [[name, answering_body(code), "await" in code or code.startswith("const "), name in answers]
                for name, code in ordered]
        with open(os.path.join(app.public, "index.html"), "w", encoding="utf-8") as page:
            page.write("<!doctype html><meta charset='utf-8'><title>loading</title>"
                       "<script src='tavrin-async.js'></script><script src='examples.js'></script>")
        with open(os.path.join(app.public, "examples.js"), "w", encoding="utf-8") as script:
            script.write(RUNNER % (json.dumps(runs), json.dumps(ending_code)))
        with open(os.path.join(folder, CHOSEN), "w", encoding="utf-8") as chosen:
            chosen.write("chosen in the open panel\n")
        desktop.env["TMPDIR"] = folder
        with Services(desktop, python, folder), app:
            window = desktop.wait_for_window("^(running|examples done)")
            title = follow(test, desktop, window, answers)
            failures = json.loads(title[len("examples done "):])
            test.assertEqual(failures, [], "\n".join(failures))
            if ending:
                open(os.path.join(folder, "answers read"), "w").close()
                harness.wait_until(lambda: app.process.poll() is not None, 30, what="the application to end")
                test.assertEqual(app.process.returncode, 0)


def follow(test, desktop, window, answers):
    """Follows the page through its examples, answering the dialogs of those that show one."""
    answered = set()
    seen = [""]

    def progress():
        title = seen[0] = desktop.title(window)
        running = re.match(r"running (\d+) ([\w.]+)$", title)
        if running and running.group(2) in answers and running.group(1) not in answered:
            answer(desktop, *answers[running.group(2)])
            answered.add(running.group(1))
        return title if title.startswith("examples done ") else None

    title = harness.wait_until_or_none(progress, 150, interval=0.2)
    test.assertIsNotNone(title, f"an example did not answer: the page is at {seen[0]!r}")
    test.assertEqual(len(answered), len(answers), "a dialog the test answers was not shown")
    return title


def answer(desktop, title, steps):
    pattern = "^" + re.escape(title) + "$"
    dialog = desktop.wait_for_window(pattern)
    desktop.answer_dialog(title, "")
    *typed, (_, last) = steps
    for kind, text in typed:
        if kind == "key":
            desktop.x(["xdotool", "key", "--clearmodifiers", text], check=True)
        else:
            desktop.x(["xdotool", "type", "--delay", "30", text], check=True)

    def closed_after_key():
        if dialog not in desktop.windows_named(pattern):
            return True
        desktop.x(["xdotool", "key", "--clearmodifiers", last], check=True)
        return harness.wait_until_or_none(lambda: dialog not in desktop.windows_named(pattern), 5, 0.1)
    harness.wait_until(closed_after_key, 60, interval=0, what=f"the dialog {title!r} to close")
