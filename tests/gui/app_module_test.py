"""The application object from a real page: identity texts from the packed Info.plist, the
desktop's handlers reached through GIO (a mail handler, a URL scheme, a file type and
applications registered in the test's own XDG folders), sleep and wake from a logind on a
private system bus, hiding and showing, and quitting."""

import contextlib
import json
import os
import plistlib
import shutil
import subprocess
import sys
import tempfile
import textwrap
import threading
import unittest

import harness

HERE = os.path.dirname(os.path.abspath(__file__))

INFO_PAGE = """<!doctype html><title>loading</title><script>
var a = tavrin.app;
document.title = "info " + JSON.stringify([a.getAppName(), a.getAppVersion(), a.copyright(), a.notes()]);
</script>"""


def page(script):
    return "<!doctype html><meta charset='utf-8'><title>loading</title><script>\n" + script + "\n</script>"


def info_from_title(title):
    return json.loads(title[len("info "):])


class Handlers:
    """Desktop entries in the application's own XDG folders whose programs append a line to
    one file: what they were started for."""

    def __init__(self, app):
        self.folder = tempfile.mkdtemp(prefix="tavrin-handlers-")
        self.record = os.path.join(self.folder, "record.txt")
        self.applications = os.path.join(app.home, ".local", "share", "applications")
        os.makedirs(self.applications, exist_ok=True)
        self.recorder = self.script("record.sh", '#!/bin/sh\nprintf "%s\\n" "$*" >> "{record}"\n')
        self.defaults = {}

    def script(self, relative, text):
        path = os.path.join(self.folder, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as out:
            out.write(text.format(record=self.record))
        os.chmod(path, 0o755)
        return path

    def entry(self, folder, file_name, name, exec_args, mime_types=()):
        path = os.path.join(folder, file_name)
        with open(path, "w") as out:
            out.write(textwrap.dedent(f"""\
                [Desktop Entry]
                Type=Application
                Name={name}
                Exec={self.recorder} {exec_args}
                """))
            if mime_types:
                out.write("MimeType=" + ";".join(mime_types) + ";\n")
        for mime_type in mime_types:
            self.defaults[mime_type] = file_name
        return path

    def write_defaults(self, app):
        lines = ["[Default Applications]"] + [f"{k}={v}" for k, v in self.defaults.items()]
        with open(os.path.join(app.home, ".config", "mimeapps.list"), "w") as out:
            out.write("\n".join(lines) + "\n")

    def lines(self):
        if not os.path.exists(self.record):
            return []
        return harness.read_text(self.record).splitlines()

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def python_with_gi():
    for candidate in (sys.executable, shutil.which("python3"), "/usr/bin/python3"):
        if candidate and subprocess.run([candidate, "-c", "import gi"], capture_output=True).returncode == 0:
            return candidate
    return None


class FakeLogind:
    """Owns org.freedesktop.login1 on the given bus, emits PrepareForSleep on request and
    records the inhibitor locks taken from it and released."""

    def __init__(self, python, address):
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address)
        self.process = subprocess.Popen([python, os.path.join(HERE, "fake_login1.py")], env=env, text=True,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.said = []
        self.condition = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.wait_for("owner")

    def _read(self):
        for line in self.process.stdout:
            with self.condition:
                self.said.append(line.rstrip("\n").split("\t"))
                self.condition.notify_all()

    def lines(self, kind):
        with self.condition:
            return [line for line in self.said if line[0] == kind]

    def wait_for(self, kind, count=1):
        with self.condition:
            if not self.condition.wait_for(lambda: len([l for l in self.said if l[0] == kind]) >= count,
                                           harness.remaining()):
                raise RuntimeError(f"the fake logind did not say {kind!r} {count} times: {self.said}")
        return self.lines(kind)[count - 1]

    def emit(self, sleeping):
        count = len(self.lines("emitted"))
        self.process.stdin.write("true\n" if sleeping else "false\n")
        self.process.stdin.flush()
        self.wait_for("emitted", count + 1)

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)
        self.reader.join(timeout=10)
        self.process.stdout.close()


EVENTS_PAGE = page("""
var events = [];
function record(e) { events.push(e.type); document.title = "events " + events.join(" "); }
document.addEventListener("sleep", record);
document.addEventListener("wake", record);
document.title = "events";
""")


class AppObjectTest(unittest.TestCase):
    def test_identity_texts_come_from_info_plist(self):
        public = harness.fixture({"index.html": INFO_PAGE})
        with harness.Desktop() as desktop:
            packed = harness.App(desktop, public, extra_pack_args=[
                "--display-name", "Probe Display", "--version", "2.5.1", "--copyright", "(c) 2024 Probe"])
            with packed:
                window = desktop.wait_for_window("^info ")
                self.assertEqual(info_from_title(desktop.title(window)),
                                 ["Probe Display", "2.5.1", "(c) 2024 Probe", "(null)"])

    def test_a_missing_key_reads_null_and_a_number_its_decimal_text(self):
        public = harness.fixture({"index.html": INFO_PAGE})
        with harness.Desktop() as desktop:
            app = harness.App(desktop, public, extra_pack_args=["--notes", "plain notes"])
            plist = os.path.join(app.bundle, "Contents", "Info.plist")
            with open(plist, "rb") as source:
                info = plistlib.load(source)
            del info["CFBundleDisplayName"]
            info["CFBundleShortVersionString"] = 7
            with open(plist, "wb") as out:
                plistlib.dump(info, out)
            with app:
                window = desktop.wait_for_window("^info ")
                self.assertEqual(info_from_title(desktop.title(window)), ["(null)", "7", "(null)", "plain notes"])

    def test_the_desktops_handlers_open_mail_urls_files_and_applications(self):
        with harness.Desktop() as desktop:
            public = harness.fixture({"index.html": "<title>placeholder</title>"})
            app = harness.App(desktop, public)
            handlers = Handlers(app)
            self.addCleanup(handlers.remove)
            handlers.entry(handlers.applications, "test-mail.desktop", "Test Mail", "mail %u",
                           ["x-scheme-handler/mailto"])
            handlers.entry(handlers.applications, "test-scheme.desktop", "Test Scheme", "scheme %u",
                           ["x-scheme-handler/tavrintest"])
            handlers.entry(handlers.applications, "test-text.desktop", "Test Text", "file %f", ["text/plain"])
            handlers.entry(handlers.applications, "test-launch-id.desktop", "Launched By Id", "id")
            handlers.entry(handlers.applications, "zz-other.desktop", "Probe Launcher", "name")
            outside = handlers.entry(handlers.folder, "outside.desktop", "Outside", "desktop-file")
            program = handlers.script("with space %f/program", '#!/bin/sh\necho path >> "{record}"\n')
            handlers.write_defaults(app)
            document = os.path.join(handlers.folder, "notes.txt")
            with open(document, "w") as out:
                out.write("hello\n")

            script = f"""
            var a = tavrin.app;
            a.sendEmailWithMail("me", "a@b.c", "Hi", "line one\\nline two");
            a.sendEmailWithMail("me", "a@b.c", "100%", "sure");
            a.sendEmailWithMail("me", "a@b.c", "Two words", "x & y?z");
            a.open("tavrintest:not a url");
            a.open("tavrintest:hello?x=1");
            a.openFile({json.dumps(document)});
            a.launch("test-launch-id");
            a.launch("probe launcher");
            a.launch({json.dumps(program)});
            a.launch({json.dumps(outside)});
            a.launch("no-such-application-anywhere");
            document.title = "called";
            """
            with open(os.path.join(app.public, "index.html"), "w") as out:
                out.write(page(script))
            expected = {"mail mailto:a@b.c?Subject=Two%20words&body=x%20&%20y?z", "scheme tavrintest:hello?x=1",
                        f"file {document}", "id", "name", "path", "desktop-file"}
            with app:
                desktop.wait_for_window("^called$")
                harness.wait_until(lambda: set(handlers.lines()) >= expected,
                                   what=f"every handler, now {handlers.lines()}")
                # A handler that should not have run was started with the others: once no
                # handler runs, its line would be there.
                harness.wait_for_programs_to_end(handlers.recorder)
                harness.wait_for_programs_to_end(program)
                self.assertEqual(sorted(handlers.lines()), sorted(expected))

    @contextlib.contextmanager
    def desktop_with_logind(self):
        """A desktop whose private system bus has the stand-in logind on it."""
        python = python_with_gi()
        if not python:
            self.skipTest("no Python with GObject introspection for the stand-in logind")
        with harness.Desktop() as desktop:
            logind = FakeLogind(python, desktop.env["DBUS_SYSTEM_BUS_ADDRESS"])
            try:
                yield desktop, logind
            finally:
                logind.stop()

    def test_sleep_and_wake_from_the_owner_of_login1(self):
        with self.desktop_with_logind() as (desktop, logind):
            with harness.App(desktop, harness.fixture({"index.html": EVENTS_PAGE})) as app:
                window = desktop.wait_for_window("^events$")
                # The application subscribes to the signal, then asks for its delay lock on the
                # same connection: once the lock is asked for, the bus delivers the signal.
                logind.wait_for("inhibit")
                logind.emit(True)
                desktop.wait_for_title(window, r" sleep$")
                self.assertEqual(desktop.title(window).split()[1:], ["sleep"])

                # Another client of the bus cannot fake the signal. The bus passes the fake on
                # before the true owner's wake, so the page would have heard it first.
                subprocess.run(["gdbus", "emit", "--system", "--object-path", "/org/freedesktop/login1",
                                "--signal", "org.freedesktop.login1.Manager.PrepareForSleep", "true"],
                               env=dict(desktop.env), check=True, timeout=harness.remaining())
                logind.emit(False)
                desktop.wait_for_title(window, r" wake$")
                self.assertEqual(desktop.title(window).split()[1:], ["sleep", "wake"])
                self.assertFalse([l for l in app.log() if "system bus" in l], app.log())

    def test_a_sleep_delay_lock_is_held_until_the_pages_have_heard_of_sleep(self):
        with self.desktop_with_logind() as (desktop, logind):
            with harness.App(desktop, harness.fixture({"index.html": EVENTS_PAGE})) as app:
                window = desktop.wait_for_window("^events$")
                _, what, who, why, mode, number, pipe = logind.wait_for("inhibit")
                self.assertEqual((what, who, mode), ("sleep", "Probe", "delay"))
                self.assertTrue(why)
                harness.wait_until(lambda: harness.holds_file(app.process.pid, pipe), what="the lock received")
                self.assertEqual(logind.lines("released"), [], "the lock is held while the computer is awake")

                logind.emit(True)
                self.assertEqual(logind.wait_for("released"), ["released", number])
                desktop.wait_for_title(window, " sleep$")
                logind.emit(False)
                desktop.wait_for_title(window, " wake$")
                second = logind.wait_for("inhibit", 2)
                self.assertEqual(second[1:5], ["sleep", "Probe", why, "delay"])
                harness.wait_until(lambda: harness.holds_file(app.process.pid, second[6]),
                                   what="the lock taken on waking received")
                self.assertEqual(len(logind.lines("released")), 1, "the lock taken on waking is held")
                # Released only in the order of events: the first lock went when sleep came.
                kinds = [line[0] for line in logind.said]
                self.assertLess(kinds.index("emitted"), kinds.index("released"))

    def test_without_a_system_bus_the_page_works_and_the_log_says_so_once(self):
        with tempfile.TemporaryDirectory() as empty, harness.Desktop() as desktop:
            desktop.env["DBUS_SYSTEM_BUS_ADDRESS"] = f"unix:path={empty}/no_bus_here"
            with harness.App(desktop, harness.fixture({"index.html": INFO_PAGE})) as app:
                desktop.wait_for_window("^info ")
                app.wait_for_log("No system bus")
                lines = [l for l in app.log() if "No system bus" in l]
                self.assertEqual(len(lines), 1, app.log())

    def test_hide_and_unhide_and_activate(self):
        # Each step waits for a file the test makes once it has seen the step before.
        go = os.path.join(tempfile.mkdtemp(prefix="tavrin-go-"), "go")
        self.addCleanup(shutil.rmtree, os.path.dirname(go), True)
        script = """
        var a = tavrin.app, GO = %s;
        function after(step, then) {
          if (tavrin.path.pathIsExist(GO + step)) then();
          else setTimeout(function () { after(step, then); }, 50);
        }
        document.addEventListener("keydown", function (event) { document.title = "key " + event.key; });
        document.title = "shown";
        after(1, function () {
          a.hide();
          after(2, function () {
            a.unhide();
            document.title = "unhidden";
            after(3, function () {
              a.hide();
              after(4, function () { a.activate(); document.title = "activated"; });
            });
          });
        });
        """ % json.dumps(go)
        with harness.Desktop(window_manager=True) as desktop:
            with harness.App(desktop, harness.fixture({"index.html": page(script)})):
                window = desktop.wait_for_window("^shown$")
                for step, title in ((1, "unhidden"), (3, "activated")):
                    open(go + str(step), "w").close()
                    harness.wait_until(lambda: not desktop.is_mapped(window), what="the window to be hidden")
                    open(go + str(step + 1), "w").close()
                    harness.wait_until(lambda: desktop.is_mapped(window), what="the window back")
                    desktop.wait_for_title(window, f"^{title}$")
                    # The window manager still activates the window once it is back, and a key
                    # pressed then reaches the page.
                    desktop.key(window, "x")
                    desktop.wait_for_title(window, "^key x$")
                harness.wait_until(lambda: desktop.x(["xdotool", "getactivewindow"]).strip() == str(window),
                                   what="the activated window to have the focus")

    def test_terminate_quits_without_asking(self):
        script = 'document.title = "quitting"; setTimeout(function () { tavrin.app.terminate(); }, 200);'
        with harness.Desktop() as desktop, harness.App(desktop, harness.fixture({"index.html": page(script)})) as app:
            desktop.wait_for_window("^quitting$")
            harness.wait_until(lambda: app.process.poll() is not None, what="the application to end")
            self.assertEqual(app.process.returncode, 0)


if __name__ == "__main__":
    harness.main()
