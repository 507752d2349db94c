"""The path and context-menu settings objects from a real page: answers from the desktop's
user-directory settings, and the QUORVEXLAB_MAIN_APP_ variables as a child process of the
application inherits them. The child is the web process that the application starts in place
of one that died: its environment is the application's environment at that moment (the
application's own /proc/<pid>/environ shows only what it was started with)."""

import json
import os
import pwd
import shutil
import signal
import tempfile
import unittest

import harness

PAGE = """<!doctype html><title>loading</title>
<script>
function report() {
  const p = tavrin.path;
  const ui = p.appUIDirPath();
  const home = p.homeDir();
  const answers = {
    application: p.application(), resource: p.resource(), appUIDirPath: ui,
    appPluginDirPath: p.appPluginDirPath(), homeDir: home, documentsDir: p.documentsDir(),
    libraryDir: p.libraryDir(), cacheDir: p.cacheDir(), picturesDir: p.picturesDir(),
    moviesDir: p.moviesDir(), applicationName: p.applicationName(), userName: p.userName(),
    localDocumentsDir: p.localDocumentsDir(),
    appWriteableDownloadDir: QVXLabJs.path.appWriteableDownloadDir(),
    indexExists: p.pathIsExist(ui + '/index.html'),
    indexIsEmpty: p.fileIsZeroSize(ui + '/index.html'),
    missingExists: p.pathIsExist(home + '/missing'),
    homeWritable: p.checkPathIsWritable(home),
    indexWritable: p.checkPathIsWritable(ui + '/index.html'),
  };
  const menu = tavrin.menuitems_settings;
  menu.setWebMenuItemsSettings(JSON.stringify({WebMenuItemTagCut: true, webmenuitemtagreload: true}));
  const settings = menu.getWebMenuItemsSettings();
  answers.menu = {keys: Object.keys(settings).length, cut: settings.tag13, reload: settings.tag12,
                  cutEnabled: menu.isEnableWithMenutItemsTag_(13),
                  copyEnabled: menu.isEnableWithMenutItemsTag_(8)};
  document.title = 'ready ' + Date.now() + ' ' + JSON.stringify(answers);
}
document.addEventListener('keydown', (event) => {
  if (event.key === 'd') document.title = 'desktop ' + tavrin.path.desktopDir();
});
try { report(); } catch (error) { document.title = 'error ' + error; }
</script>"""

USER_DIRS = """XDG_DESKTOP_DIR="$HOME/Schreibtisch"
XDG_DOCUMENTS_DIR="$HOME/Dokumente"
XDG_DOWNLOAD_DIR="$HOME/Downloads"
XDG_MUSIC_DIR="$HOME/Musik"
XDG_PICTURES_DIR="$HOME/Bilder"
XDG_VIDEOS_DIR="$HOME/Filme"
"""

PREFIX = "QUORVEXLAB_MAIN_APP_"
AFTER_LOAD = [
    "BUNDLE_PATH", "BUNDLE_RESOURCE_PATH", "HOMEDIRECTORY", "DOCUMENTDIRECTORY",
    "LIBRARYDIRECTORY", "TEMPORARYDIRECTORY", "CACHESDIRECTORY", "APPLICATIONDIRECTORY",
    "DOWNLOADSDIRECTORY", "MOVIESDIRECTORY", "MUSICDIRECTORY", "PICTURESDIRECTORY",
    "APPLICATIONNAME", "USERNAME", "FULLUSERNAME", "LOCALDOCUMENTSDIR", "LOCALMOVIESDIR",
    "LOCALMUSICDIR", "LOCALPICTURESDIR", "LOCALDOWNLOADDIR", "APPWRITEABLEDOCUMENTDIR",
    "APPDOWNLOADDIR", "APPWRITEABLEMOVIESDIR", "APPWRITEABLEMUSICDIR", "APPWRITEABLEPICTURESDIR",
]


# The locations that follow HOME and TMPDIR, each read by the page and checked for a marker
# file: a decoy folder spelled as the page would spell the real one holds the marker.
UNNAMEABLE_PAGE = """<!doctype html><title>loading</title>
<script>
const p = tavrin.path;
const answers = {};
for (const name of ["homeDir", "documentsDir", "libraryDir", "downloadDir", "desktopDir",
                    "tempDir", "cacheDir"]) {
  const answer = p[name]();
  answers[name] = [answer, p.pathIsExist(answer + "/marker")];
}
document.title = "answers " + JSON.stringify(answers);
</script>"""


def web_processes(app):
    """The application's web processes that have started their own program (before that a
    child still shows the parent's environment)."""
    return harness.processes_named(app.process.pid, "WebKitWebProcess")


def exported_bytes(pid):
    """The QUORVEXLAB_MAIN_APP_ variables that the process was started with, as bytes."""
    with open(f"/proc/{pid}/environ", "rb") as source:
        entries = source.read().split(b"\0")
    pairs = (entry.split(b"=", 1) for entry in entries if entry.startswith(PREFIX.encode()))
    return {name[len(PREFIX):].decode(): value for name, value in pairs}


def exported(pid):
    """The QUORVEXLAB_MAIN_APP_ variables that the process was started with."""
    with open(f"/proc/{pid}/environ", "rb") as source:
        entries = source.read().decode("utf-8", "replace").split("\0")
    pairs = (entry.split("=", 1) for entry in entries if entry.startswith(PREFIX))
    return {name[len(PREFIX):]: value for name, value in pairs}


def replace_web_process(app, read=exported):
    """Kills the web process and answers the variables of the one started in its place."""
    before = web_processes(app)
    for pid in before:
        os.kill(pid, signal.SIGKILL)
    harness.wait_until(lambda: [p for p in web_processes(app) if p not in before],
                       what="a new web process")
    return read([p for p in web_processes(app) if p not in before][0])


class PathTest(unittest.TestCase):
    def test_the_page_and_a_child_process_see_the_locations(self):
        account = pwd.getpwuid(os.getuid())
        with harness.Desktop() as desktop:
            app = harness.App(desktop, harness.fixture({"index.html": PAGE}))
            with open(os.path.join(app.home, ".config", "user-dirs.dirs"), "w") as dirs:
                dirs.write(USER_DIRS)
            with app:
                window = desktop.wait_for_window("^(ready|error)")
                title = desktop.wait_for_title(window, "^(ready|error) ")
                self.assertTrue(title.startswith("ready "), title)
                first_load = title.split(" ", 2)[1]
                answers = json.loads(title.split(" ", 2)[2])

                home = app.home
                contents = os.path.join(app.bundle, "Contents")
                self.assertEqual(answers["application"], app.bundle)
                self.assertEqual(answers["resource"], os.path.join(contents, "Resources"))
                self.assertEqual(answers["appUIDirPath"], answers["resource"] + "/public")
                self.assertEqual(answers["appPluginDirPath"], os.path.join(contents, "PlugIns"))
                self.assertEqual(answers["homeDir"], home)
                self.assertEqual(answers["documentsDir"], os.path.join(home, "Documents"))
                self.assertEqual(answers["libraryDir"], os.path.join(home, "Library"))
                self.assertEqual(answers["cacheDir"], os.path.join(home, ".cache"))
                self.assertEqual(answers["picturesDir"], os.path.join(home, "Bilder"))
                self.assertEqual(answers["moviesDir"], os.path.join(home, "Filme"))
                self.assertEqual(answers["applicationName"], "Probe")
                self.assertEqual(answers["userName"], account.pw_name)
                parent = os.path.dirname(account.pw_dir.rstrip("/")) or "/"
                self.assertEqual(answers["localDocumentsDir"],
                                 os.path.join(parent, account.pw_name, "Documents"))
                self.assertEqual(answers["appWriteableDownloadDir"],
                                 os.path.join(parent, account.pw_name, "Downloads", "Probe"))
                self.assertEqual([answers[k] for k in ("indexExists", "indexIsEmpty", "missingExists",
                                                       "homeWritable", "indexWritable")],
                                 [1, 0, 0, 1, 0])
                self.assertEqual(answers["menu"], {"keys": 21, "cut": 1, "reload": 0,
                                                   "cutEnabled": 1, "copyEnabled": 1})

                variables = replace_web_process(app)
                self.assertEqual(sorted(variables), sorted(AFTER_LOAD))
                self.assertEqual(variables["HOMEDIRECTORY"], home)
                # The variable holds the desktop's documents folder, the answer the home's.
                self.assertEqual(variables["DOCUMENTDIRECTORY"], os.path.join(home, "Dokumente"))
                self.assertEqual(variables["LIBRARYDIRECTORY"], os.path.join(home, ".local/share"))
                self.assertEqual(variables["PICTURESDIRECTORY"], answers["picturesDir"])
                self.assertEqual(variables["APPDOWNLOADDIR"], answers["appWriteableDownloadDir"])
                self.assertEqual(variables["BUNDLE_PATH"], app.bundle)

                # The page comes back in the new web process, with the same bridge objects.
                title = desktop.wait_for_title(window, "^ready (?!" + first_load + ")")
                self.assertEqual(json.loads(title.split(" ", 2)[2])["menu"]["cut"], 1)

                desktop.key(window, "d")
                title = desktop.wait_for_title(window, "^desktop ")
                self.assertEqual(title, "desktop " + os.path.join(home, "Schreibtisch"))
                variables = replace_web_process(app)
                self.assertEqual(variables.get("DESKTOPDIRECTORY"), os.path.join(home, "Schreibtisch"))

    def test_folders_the_page_could_not_name_back_are_answered_as_empty_texts(self):
        top = os.fsencode(os.path.realpath(tempfile.mkdtemp(prefix="tavrin-home-")))
        self.addCleanup(shutil.rmtree, top, True)
        home, temporary = top + b"/home\xff", top + b"/tmp\xfe"
        for real in (home, temporary):
            # The decoy is what the page would hand back: U+FFFD in place of the bad byte.
            decoy = real.replace(b"\xff", "\ufffd".encode()).replace(b"\xfe", "\ufffd".encode())
            for below in (b"", b"/Documents", b"/Library", b"/Downloads", b"/Desktop"):
                os.makedirs(real + below)
                os.makedirs(decoy + below)
                # Only the decoy has a marker: an answer naming it would find one.
                open(decoy + below + b"/marker", "w").close()
        with harness.Desktop() as desktop:
            app = harness.App(desktop, harness.fixture({"index.html": UNNAMEABLE_PAGE}))
            app.extra_env = {"HOME": os.fsdecode(home), "TMPDIR": os.fsdecode(temporary)}
            with app:
                window = desktop.wait_for_window("^answers ")
                answers = json.loads(desktop.title(window)[len("answers "):])
                self.assertEqual(answers.pop("cacheDir"), [os.path.join(app.home, ".cache"), 0])
                self.assertEqual(answers, {name: ["", 0] for name in answers})
                self.assertEqual(sorted(answers), ["desktopDir", "documentsDir", "downloadDir",
                                                   "homeDir", "libraryDir", "tempDir"])
                url = "file://" + os.fsdecode(top)
                for spelled in ("/home%FF/", "/home%FF/Documents/", "/home%FF/Library/",
                                "/home%FF/Downloads/", "/home%FF/Desktop/", "/tmp%FE/"):
                    app.wait_for_log("left out " + url + spelled + ": its path is not UTF-8")
                # Each is logged once, though the page load's own export computed it too.
                home_lines = [line for line in app.log() if url + "/home%FF/:" in line]
                self.assertEqual(len(home_lines), 1, home_lines)

                # Plug-ins and child processes still get the folders themselves.
                variables = replace_web_process(app, exported_bytes)
                self.assertEqual(variables["HOMEDIRECTORY"], home)
                self.assertEqual(variables["TEMPORARYDIRECTORY"], temporary)
                self.assertEqual(variables["DOCUMENTDIRECTORY"], home + b"/Documents")
                self.assertEqual(variables["DOWNLOADSDIRECTORY"], home + b"/Downloads")


if __name__ == "__main__":
    harness.main()
