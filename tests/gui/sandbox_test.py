"""The web processes' sandbox: a page in it still reaches the bridge while its process sees
only the system, the extension, the bridge socket's own folder and the public folder; page
script cannot load files outside the public folder, links included, while the application's
own navigation can; and where bubblewrap cannot start, one log line and the page runs
unsandboxed."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

import harness

NOBODY = 65534
NOT_STARTED = "web sandbox: cannot start here"

BRIDGE_PAGE = """<meta charset="utf-8"><title>loading</title><script>
document.title = 'home ' + tavrin.path.homeDir();
</script>"""

# Tries every way page script has of reading a file and reports what came back.
READ_PAGE = """<meta charset="utf-8"><title>loading</title><script>
const URLS = %s;
const APPLICATION_OPENS = %s;
const read = {};
async function viaFetch(url) {
  try { return 'read ' + await (await fetch(url)).text(); } catch (e) { return 'refused'; }
}
function viaRequest(url) {
  return new Promise((done) => {
    const request = new XMLHttpRequest();
    request.onload = () => done('read ' + request.responseText);
    request.onerror = () => done('refused');
    request.open('GET', url);
    try { request.send(); } catch (e) { done('refused'); }
  });
}
function viaFrame(url) {
  return new Promise((done) => {
    // A frame whose load fails may never fire its load event.
    setTimeout(() => done('refused'), 5000);
    const frame = document.createElement('iframe');
    frame.onload = () => {
      let text = null;
      try { text = frame.contentDocument.body.textContent; } catch (e) {}
      done(text ? 'read ' + text.trim() : 'refused');
    };
    frame.src = url;
    document.body.appendChild(frame);
  });
}
function viaWindow(url) {
  return new Promise((done) => {
    const opened = window.open(url);
    const finish = (text) => { opened.close(); done(text); };
    setTimeout(() => finish('refused'), 5000);
    opened.addEventListener('load', () => finish('read ' + opened.document.body.textContent.trim()));
  });
}
async function run() {
  for (const [name, url] of Object.entries(URLS))
    read[name] = [await viaFetch(url), await viaRequest(url), await viaFrame(url)];
  read['window outside'] = await viaWindow(URLS.outside);
  // The application's own navigation may show a file from anywhere.
  tavrin.window.open(JSON.stringify({url: APPLICATION_OPENS}));
  document.title = 'read ' + JSON.stringify(read);
}
addEventListener('load', run);
</script><body></body>"""


def starts(command):
    return subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


# What the web processes' sandbox needs of bubblewrap.
SANDBOX_NEEDS = ["bwrap", "--unshare-pid", "--unshare-net", "--ro-bind", "/", "/", "--proc", "/proc",
                 "--dev", "/dev", "true"]


def process_named(app, name):
    """The process of the application, or below it, whose program is `name`, once it runs."""
    return harness.wait_until(lambda: (harness.processes_named(app.process.pid, name) or [None])[0],
                              what=f"the process {name}")


def web_process(app):
    return process_named(app, "WebKitWebProcess")


def mount_namespace(pid):
    return os.readlink(f"/proc/{pid}/ns/mnt")


def sees(pid, path):
    """Whether process `pid` finds `path` in its own view of the file system."""
    return os.path.lexists(f"/proc/{pid}/root{path}")


class SandboxTest(unittest.TestCase):
    def test_a_sandboxed_page_reaches_the_bridge_and_sees_only_what_it_needs(self):
        if not starts(SANDBOX_NEEDS):
            self.skipTest("bubblewrap cannot make a sandbox on this host")
        with harness.Desktop() as desktop:
            app = harness.App(desktop, harness.fixture({"index.html": BRIDGE_PAGE}))
            runtime = os.path.join(app.home, "run")
            session_socket = os.path.join(runtime, "bus")
            with open(session_socket, "w"):
                pass
            with app:
                window = desktop.wait_for_window("^home ")
                self.assertEqual(desktop.title(window), "home " + app.home)
                pid = web_process(app)
                self.assertNotEqual(mount_namespace(pid), mount_namespace(app.process.pid))
                folders = [name for name in os.listdir(runtime) if name.startswith("tavrin-")]
                self.assertEqual(len(folders), 1, "the bridge socket has a folder of its own")
                socket_folder = os.path.join(runtime, folders[0])
                self.assertEqual(os.stat(socket_folder).st_mode & 0o777, 0o700)
                self.assertTrue(sees(pid, os.path.join(socket_folder, "bridge.sock")))
                self.assertTrue(sees(pid, os.path.join(app.public, "index.html")))
                self.assertFalse(sees(pid, session_socket), "the rest of the runtime folder stays out")
                self.assertFalse(sees(pid, os.path.join(app.home, ".config")))
                self.assertNotIn(NOT_STARTED, "\n".join(app.log()))
            self.assertFalse(os.path.exists(socket_folder), "removed when the application ends")

    def test_page_script_reads_files_inside_the_public_folder_only(self):
        outside = tempfile.mkdtemp(prefix="tavrin-outside-")
        self.addCleanup(shutil.rmtree, outside, True)
        secret = os.path.join(outside, "secret.txt")
        with open(secret, "w") as out:
            out.write("secret")
        with open(os.path.join(outside, "shown.html"), "w") as out:
            out.write("<title>shown outside</title>")
        with harness.Desktop() as desktop:
            app = harness.App(desktop, harness.fixture({"index.html": "", "inside.txt": "inside"}))
            urls = {"inside": "inside.txt", "link to inside": "inner-link.txt",
                    "outside": "file://" + secret, "system": "file:///etc/hostname",
                    "link to outside": "outer-link.txt",
                    "dot dot": "file://" + app.public + "/" + os.path.relpath(secret, app.public)}
            with open(os.path.join(app.public, "index.html"), "w") as page:
                page.write(READ_PAGE % (json.dumps(urls), json.dumps("file://" + outside + "/shown.html")))
            os.symlink("inside.txt", os.path.join(app.public, "inner-link.txt"))
            os.symlink(secret, os.path.join(app.public, "outer-link.txt"))
            with app:
                window = desktop.wait_for_window("^read ")
                read = json.loads(desktop.title(window)[len("read "):])
                desktop.wait_for_window("^shown outside$")
        allowed = ["read inside"] * 3
        refused = ["refused"] * 3
        self.assertEqual(read, {"inside": allowed, "link to inside": allowed, "outside": refused,
                                "system": refused, "link to outside": refused, "dot dot": refused,
                                "window outside": "refused"})

    @unittest.skipUnless(os.geteuid() == 0, "runs the application as another user")
    def test_where_bubblewrap_cannot_start_the_page_runs_unsandboxed(self):
        with harness.Desktop() as desktop:
            app = harness.App(desktop, harness.fixture({"index.html": BRIDGE_PAGE}))
            app.run_as(NOBODY, NOBODY)
            # A user namespace in which no further one can be made, as in many containers:
            # the bubblewrap of an unprivileged user cannot start there.
            app.prefix += ["bwrap", "--unshare-user", "--disable-userns", "--bind", "/", "/",
                           "--dev-bind", "/dev", "/dev", "--"]
            if not starts(app.prefix + ["true"]):
                self.skipTest("this host cannot make a user namespace without nested ones")
            self.assertFalse(starts(app.prefix + SANDBOX_NEEDS), "no sandbox inside it")
            with app:
                window = desktop.wait_for_window("^home ")
                self.assertEqual(desktop.title(window), "home " + app.home)
                shell = process_named(app, "tavrin")
                self.assertEqual(mount_namespace(web_process(app)), mount_namespace(shell))
                started = [line for line in app.log() if NOT_STARTED in line]
                self.assertEqual(len(started), 1, app.log())


if __name__ == "__main__":
    harness.main()
