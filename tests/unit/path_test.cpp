// The path object: locations and their environment variables on the headless backend with a
// made-up user, and the three path questions on a temporary tree.
#include "modules/path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge_registry.h"
#include "bridge/web_view_delegate.h"
#include "platform/environment.h"
#include "tests/unit/bridge_fixture.h"

namespace tavrin::modules {
namespace {

namespace fs = std::filesystem;
using platform::Environment;
using platform::StandardFolder;

// The helpers below share this prefix, so most checks name a variable by its suffix alone:
// "HOMEDIRECTORY" stands for QUORVEXLAB_MAIN_APP_HOMEDIRECTORY. The Environment::set calls in the
// tests spell out the full name.
constexpr std::string_view kPrefix = "QUORVEXLAB_MAIN_APP_";

// The environment belongs to the whole process, so exports left by an earlier test or inherited at
// start would otherwise turn up in exportedNames().
void clearExportedVariables() {
  for (const std::string& entry : Environment::snapshot()) {
    // rfind with position 0 matches only at the start of the entry. An entry reads NAME=value, and
    // unset needs the bare name, so everything from the first '=' is cut off.
    if (entry.rfind(kPrefix, 0) == 0) Environment::unset(entry.substr(0, entry.find('=')));
  }
}

// The exported variables in the environment's order, which is the order they were first set.
std::vector<std::string> exportedNames() {
  std::vector<std::string> names;
  // Both ends of the entry are trimmed. In QUORVEXLAB_MAIN_APP_USERNAME=tester the prefix takes 20
  // characters and '=' stands at 28, so substr(20, 8) leaves USERNAME.
  for (const std::string& entry : Environment::snapshot())
    if (entry.rfind(kPrefix, 0) == 0)
      names.push_back(entry.substr(kPrefix.size(), entry.find('=') - kPrefix.size()));
  return names;
}

// Takes the suffix without the prefix. The tests compare the result with std::nullopt to tell a
// variable that was removed from one that holds a value.
std::optional<std::string> variable(const std::string& suffix) {
  return Environment::get(std::string(kPrefix) + suffix);
}

// Goes through the class's table of callable operations instead of the C++ method, so a test also
// covers the script name and the conversion to a ScriptResult. An unknown name throws, which fails
// the test before a null operation is used.
bridge::ScriptResult call(bridge::BridgeObject& object, std::string_view scriptName,
                          std::vector<bridge::Argument> arguments = {}) {
  const bridge::BridgeClass::Operation* operation = object.bridgeClass().callable(scriptName);
  if (!operation) throw std::runtime_error("not callable: " + std::string(scriptName));
  return operation->invoke(object, arguments);
}

// A user whose process home is a sandbox folder, whose account home is /home/tester, and whose
// desktop names German folders.
class PathLocations : public ::testing::Test {
 protected:
  // The process home and the account home differ on purpose: a location built from the wrong one
  // gives a visibly wrong path. The same goes for the German folder names, which tell a folder
  // looked up in the desktop's settings from one with a fixed English name.
  PathLocations() {
    clearExportedVariables();
    auto& user = fixture.platform.folders;
    user.home = "/sandbox/home";
    user.accountHome = "/home/tester";
    user.temporary = "/sandbox/tmp";
    user.login = "tester";
    user.fullName = "Tess Tester";
    user.folders = {
        {StandardFolder::Documents, "/sandbox/home/Dokumente"},
        {StandardFolder::Library, "/sandbox/home/.local/share"},
        {StandardFolder::Caches, "/sandbox/home/.cache"},
        {StandardFolder::Applications, "/sandbox/home/.local/share/applications"},
        {StandardFolder::Desktop, "/sandbox/home/Schreibtisch"},
        {StandardFolder::Downloads, "/sandbox/home/Downloads"},
        {StandardFolder::Movies, "/sandbox/home/Videos"},
        {StandardFolder::Music, "/sandbox/home/Musik"},
        {StandardFolder::Pictures, "/sandbox/home/Bilder"},
    };
  }
  // Tests that run later in the same process must not find this test's variables.
  ~PathLocations() override { clearExportedVariables(); }

  // The tests rely on the path reading the fixture's folders when it is asked, not when it is
  // made, so a change to fixture.platform.folders shows in a path that already exists.
  Path makePath() { return Path(fixture.bundle, fixture.platform.folders); }
  std::string bundle() const { return fixture.bundle.path().string(); }

  test::BridgeFixture fixture;
};

// Checks the value returned to the script and the variable exported beside it. The two can differ:
// documentsDir answers /sandbox/home/Documents, while DOCUMENTDIRECTORY holds the desktop's own
// /sandbox/home/Dokumente. The last two rows export nothing.
TEST_F(PathLocations, EveryLocationAnswersAndExports) {
  struct Case {
    const char* scriptName;
    std::string value;
    const char* variable;  // none: not exported
    std::string exported;  // what the variable holds, when it differs from the value
  };
  const std::string contents = bundle() + "/Contents";
  const Case cases[] = {
      {"application", bundle(), "BUNDLE_PATH", ""},
      {"resource", contents + "/Resources", "BUNDLE_RESOURCE_PATH", ""},
      {"homeDir", "/sandbox/home", "HOMEDIRECTORY", ""},
      {"documentsDir", "/sandbox/home/Documents", "DOCUMENTDIRECTORY", "/sandbox/home/Dokumente"},
      {"libraryDir", "/sandbox/home/Library", "LIBRARYDIRECTORY", "/sandbox/home/.local/share"},
      {"tempDir", "/sandbox/tmp", "TEMPORARYDIRECTORY", ""},
      {"cacheDir", "/sandbox/home/.cache", "CACHESDIRECTORY", ""},
      {"applicationDir", "/sandbox/home/.local/share/applications", "APPLICATIONDIRECTORY", ""},
      {"desktopDir", "/sandbox/home/Schreibtisch", "DESKTOPDIRECTORY", ""},
      {"downloadDir", "/sandbox/home/Downloads", "DOWNLOADSDIRECTORY", ""},
      {"moviesDir", "/sandbox/home/Videos", "MOVIESDIRECTORY", ""},
      {"musicDir", "/sandbox/home/Musik", "MUSICDIRECTORY", ""},
      {"picturesDir", "/sandbox/home/Bilder", "PICTURESDIRECTORY", ""},
      {"applicationName", "Probe", "APPLICATIONNAME", ""},
      {"userName", "tester", "USERNAME", ""},
      {"userFullName", "Tess Tester", "FULLUSERNAME", ""},
      {"localDocumentsDir", "/home/tester/Documents", "LOCALDOCUMENTSDIR", ""},
      {"localMoviesDir", "/home/tester/Movies", "LOCALMOVIESDIR", ""},
      {"localMusicDir", "/home/tester/Music", "LOCALMUSICDIR", ""},
      {"localPicturesDir", "/home/tester/Pictures", "LOCALPICTURESDIR", ""},
      {"localDownloadDir", "/home/tester/Downloads", "LOCALDOWNLOADDIR", ""},
      {"appWriteableDocumentDir", "/home/tester/Documents/Probe", "APPWRITEABLEDOCUMENTDIR", ""},
      {"appWriteableDownloadDir", "/home/tester/Downloads/Probe", "APPDOWNLOADDIR", ""},
      {"appWriteableMoviesDir", "/home/tester/Movies/Probe", "APPWRITEABLEMOVIESDIR", ""},
      {"appWriteableMusicDir", "/home/tester/Music/Probe", "APPWRITEABLEMUSICDIR", ""},
      {"appWriteablePicturesDir", "/home/tester/Pictures/Probe", "APPWRITEABLEPICTURESDIR", ""},
      {"appPluginDirPath", contents + "/PlugIns", nullptr, ""},
      {"appUIDirPath", contents + "/Resources/public", nullptr, ""},
  };
  Path path = makePath();
  for (const Case& each : cases) {
    SCOPED_TRACE(each.scriptName);
    // Starting each case from an empty set makes exportedNames() list exactly what this one call
    // exported, so a stray extra export fails the comparison too.
    clearExportedVariables();
    bridge::ScriptResult result = call(path, each.scriptName);
    // ASSERT leaves the test here, so text() is not asked of a result of another kind.
    ASSERT_EQ(result.kind(), bridge::ScriptResult::Kind::Text);
    EXPECT_EQ(result.text(), each.value);
    std::vector<std::string> expected;
    if (each.variable) {
      // An empty `exported` column means that the variable holds the same text as the returned
      // value.
      EXPECT_EQ(variable(each.variable), each.exported.empty() ? each.value : each.exported);
      expected.push_back(each.variable);
    }
    // Folders named after the application export the name they were built with.
    if (std::string_view(each.scriptName).starts_with("appWriteable"))
      expected.insert(expected.begin(), "APPLICATIONNAME");
    // The order counts as well as the names. For appWriteableMusicDir the list must be
    // APPLICATIONNAME, then APPWRITEABLEMUSICDIR, because the name is fetched and exported before
    // the folder is built from it.
    EXPECT_EQ(exportedNames(), expected);
  }
}

// Neither the answer nor the variable may be remembered from an earlier call: the home folder
// changes between two calls on one object, and the user name variable is overwritten from outside
// before userName() runs.
TEST_F(PathLocations, ExportsAgainOnEveryCall) {
  Path path = makePath();
  path.homeDir();
  fixture.platform.folders.home = "/elsewhere";
  Environment::set("QUORVEXLAB_MAIN_APP_USERNAME", "someone else");
  EXPECT_EQ(path.homeDir(), "/elsewhere");
  EXPECT_EQ(variable("HOMEDIRECTORY"), "/elsewhere");
  path.userName();
  EXPECT_EQ(variable("USERNAME"), "tester");
}

// The fixture has cleared the variables, so the list shows the order in which printInfo first sets
// them. APPLICATIONNAME is set again by the folders named after the application, but a variable
// that already exists keeps its place.
TEST_F(PathLocations, PrintInfoExportsAllButTheDesktopInItsOrder) {
  Path path = makePath();
  path.printInfo();
  EXPECT_EQ(exportedNames(), (std::vector<std::string>{"BUNDLE_PATH",
                                                       "BUNDLE_RESOURCE_PATH",
                                                       "HOMEDIRECTORY",
                                                       "DOCUMENTDIRECTORY",
                                                       "LIBRARYDIRECTORY",
                                                       "TEMPORARYDIRECTORY",
                                                       "CACHESDIRECTORY",
                                                       "DOWNLOADSDIRECTORY",
                                                       "MOVIESDIRECTORY",
                                                       "MUSICDIRECTORY",
                                                       "PICTURESDIRECTORY",
                                                       "APPLICATIONDIRECTORY",
                                                       "APPLICATIONNAME",
                                                       "USERNAME",
                                                       "FULLUSERNAME",
                                                       "LOCALDOCUMENTSDIR",
                                                       "LOCALMOVIESDIR",
                                                       "LOCALMUSICDIR",
                                                       "LOCALPICTURESDIR",
                                                       "LOCALDOWNLOADDIR",
                                                       "APPWRITEABLEDOCUMENTDIR",
                                                       "APPDOWNLOADDIR",
                                                       "APPWRITEABLEMOVIESDIR",
                                                       "APPWRITEABLEMUSICDIR",
                                                       "APPWRITEABLEPICTURESDIR"}));
  // The desktop variable is missing only because printInfo leaves that location out. Asking for
  // the location directly still exports it.
  EXPECT_EQ(variable("DESKTOPDIRECTORY"), std::nullopt);
  EXPECT_EQ(call(path, "desktopDir").text(), "/sandbox/home/Schreibtisch");
  EXPECT_EQ(variable("DESKTOPDIRECTORY"), "/sandbox/home/Schreibtisch");
  // The application's download variable is APPDOWNLOADDIR, without the WRITEABLE that its four
  // siblings carry. This guards against it being renamed to match them.
  for (const std::string& name : exportedNames())
    EXPECT_FALSE(name.find("WRITEABLE") != std::string::npos &&
                 name.find("DOWNLOAD") != std::string::npos)
        << name;
}

// The local folders are built from the parent of the account home plus the login name, so
// /srv/people/t with login tester gives /srv/people/tester/Documents. The last part of the account
// home is not used.
TEST_F(PathLocations, LocalFoldersFollowTheAccountHomesParentNotHome) {
  auto& user = fixture.platform.folders;
  struct Case {
    const char* accountHome;
    const char* login;
    const char* documents;
  };
  // The row with a final slash must lose it before the parent is taken, or the parent would be
  // /home/tester and the login name would appear twice. For /root the parent is "/", and joining
  // must not double the slash.
  const Case cases[] = {
      {"/home/tester", "tester", "/home/tester/Documents"},
      {"/home/tester/", "tester", "/home/tester/Documents"},
      {"/srv/people/t", "tester", "/srv/people/tester/Documents"},
      {"/root", "root", "/root/Documents"},
  };
  for (const Case& each : cases) {
    user.accountHome = each.accountHome;
    user.login = each.login;
    EXPECT_EQ(makePath().localDocumentsDir(), each.documents) << each.accountHome;
  }
}

// A location without a value must unset its variable and not merely skip the export; otherwise a
// child process would read the parent application's value as this one's.
TEST_F(PathLocations, AMissingValueRemovesItsVariable) {
  // What a parent application's path object left in the environment.
  Environment::set("QUORVEXLAB_MAIN_APP_APPLICATIONNAME", "Parent");
  Environment::set("QUORVEXLAB_MAIN_APP_APPWRITEABLEMUSICDIR", "/home/tester/Music/Parent");
  Environment::set("QUORVEXLAB_MAIN_APP_CACHESDIRECTORY", "/parent/cache");
  fixture.platform.folders.folders.erase(StandardFolder::Caches);
  // An empty Info.plist gives the bundle no name, which takes away the application name and the
  // folders built from it.
  platform::Bundle nameless = test::makeBundle(fixture.folder.path() / "nameless", Json::object());
  Path path(nameless, fixture.platform.folders);

  // The script sees undefined, not an empty text, when there is no value.
  EXPECT_TRUE(call(path, "applicationName").isUndefined());
  EXPECT_TRUE(call(path, "appWriteableMusicDir").isUndefined());
  EXPECT_TRUE(call(path, "cacheDir").isUndefined());
  EXPECT_EQ(variable("APPLICATIONNAME"), std::nullopt);
  EXPECT_EQ(variable("APPWRITEABLEMUSICDIR"), std::nullopt);
  EXPECT_EQ(variable("CACHESDIRECTORY"), std::nullopt);
  EXPECT_EQ(path.localMusicDir(), "/home/tester/Music") << "the local folders need no name";
}

// Joining with std::filesystem's operator/ would let the absolute "/etc" replace the whole left
// side. The expected double slash shows that the name is appended as text, which keeps the result
// below Documents.
TEST_F(PathLocations, AnApplicationNameWithASlashStaysBelowTheFolder) {
  platform::Bundle odd =
      test::makeBundle(fixture.folder.path() / "odd", Json{{"CFBundleName", "/etc"}});
  EXPECT_EQ(Path(odd, fixture.platform.folders).appWriteableDocumentDir(),
            "/home/tester/Documents//etc");
}

TEST_F(PathLocations, TheRootObjectMakesItAndExportsBeforeThePageRuns) {
  // No path operation is called before the first checks, so the variables can only come from
  // setting up the window object. APPWRITEABLEPICTURESDIR is the last name in printInfo's order,
  // so finding it shows that the exports ran to the end.
  bridge::WebViewDelegate delegate(fixture.shell, fixture.webView, app::applicationBridgeObjects());
  delegate.webViewDidClearWindowObject();
  auto path = delegate.object("path");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(variable("HOMEDIRECTORY"), "/sandbox/home");
  EXPECT_EQ(variable("APPWRITEABLEPICTURESDIR"), "/home/tester/Pictures/Probe");
  EXPECT_EQ(call(*path, "printInfo").kind(), bridge::ScriptResult::Kind::Undefined)
      << "reached under its default script name";
  EXPECT_TRUE(path->bridgeClass().fields().empty());
  EXPECT_TRUE(path->isSelectorExcludedFromWebScript("init"));
}

// The three questions on a temporary tree.
class PathQuestions : public ::testing::Test {
 protected:
  // An ofstream that is opened and never written to leaves a file of zero bytes. Nothing ever
  // creates "gone", so the link "dangling" has no target.
  PathQuestions() {
    fs::create_directory(root() / "folder");
    std::ofstream(root() / "empty");
    std::ofstream(root() / "one") << "x";
    fs::create_symlink(root() / "folder", root() / "link-to-folder");
    fs::create_symlink(root() / "gone", root() / "dangling");
  }

  fs::path root() const { return fixture.folder.path(); }
  // The answer reaches the script as a number, where anything but 0 means yes. The kind is checked
  // with EXPECT because ASSERT cannot be used in a function that returns a value.
  bool ask(std::string_view question, const bridge::Argument& argument) {
    bridge::ScriptResult result = call(path, question, {argument});
    EXPECT_EQ(result.kind(), bridge::ScriptResult::Kind::Number);
    return result.number() != 0;
  }
  bool ask(std::string_view question, const fs::path& where) {
    // The text is a named local so that it outlives the call, even if the argument only refers to
    // it.
    std::string text = where.string();
    return ask(question, bridge::Argument::text(text));
  }

  test::BridgeFixture fixture;
  // Must stay below `fixture`: members are initialised in the order of declaration, and this one
  // is built from the fixture's bundle and folders.
  Path path{fixture.bundle, fixture.platform.folders};
};

TEST_F(PathQuestions, AnswerForEachKindOfItem) {
  struct stat folderStatus {};
  // The size of a folder depends on the file system, so the expected answer is measured here
  // instead of being written into the table.
  ASSERT_EQ(::stat((root() / "folder").c_str(), &folderStatus), 0);
  struct Case {
    const char* name;
    bool exists;
    bool zeroSize;
    bool writableFolder;
  };
  // A missing item counts as zero-sized, and a dangling link answers just like a missing item
  // because existence is judged by the target. The plain files "empty" and "one" are not writable
  // in this sense, since the question asks for a folder.
  const Case cases[] = {
      {"missing", false, true, false},
      {"empty", true, true, false},
      {"one", true, false, false},
      // A folder's answer is its own size attribute, which most file systems make non-zero.
      {"folder", true, folderStatus.st_size == 0, true},
      {"link-to-folder", true, false, true},
      {"dangling", false, true, false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    fs::path where = root() / each.name;
    EXPECT_EQ(ask("pathIsExist", where), each.exists);
    EXPECT_EQ(ask("fileIsZeroSize", where), each.zeroSize);
    EXPECT_EQ(ask("checkPathIsWritable", where), each.writableFolder);
  }
}

TEST_F(PathQuestions, AnythingButAPathTextNamesNothing) {
  // The last text has a zero byte after the slash. Cut off there like a C string it would name
  // "/", which exists, so the expected answers show that the whole text is refused and not
  // shortened.
  const bridge::Argument arguments[] = {bridge::Argument::none(), bridge::Argument::text(""),
                                        bridge::Argument::number(1), bridge::Argument::opaque(),
                                        bridge::Argument::text(std::string_view("/\0tmp", 5))};
  for (const bridge::Argument& argument : arguments) {
    SCOPED_TRACE(argument.describe());
    EXPECT_FALSE(ask("pathIsExist", argument));
    EXPECT_TRUE(ask("fileIsZeroSize", argument));
    EXPECT_FALSE(ask("checkPathIsWritable", argument));
  }
}

// The system looks up a path of fewer than PATH_MAX bytes; doubled slashes make texts of any
// length that name the same folder, so the answers just under and at the limit are the
// system's own.
TEST_F(PathQuestions, TheLongestPathTextIsTheSystemsOwn) {
  std::string deep = root().string();
  // Each round adds 201 bytes, and the last one starts below PATH_MAX - 300, so the path ends
  // below PATH_MAX - 99 and mkdir can still take it. Each name of 200 bytes stays within the usual
  // limit of 255 for one name.
  while (deep.size() < PATH_MAX - 300) {
    deep += "/" + std::string(200, 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0) << deep;
  }
  // Slashes go in right after the root, so the text grows while the folder it names stays the
  // same. `length` must not be below deep.size(), as the unsigned difference would wrap. With a
  // deep path of 3900 bytes, a length of 4095 inserts 195 slashes.
  auto padded = [&](size_t length) {
    std::string text = deep;
    text.insert(root().string().size(), length - deep.size(), '/');
    return text;
  };
  struct Case {
    size_t length;
    bool exists;
  };
  const Case cases[] = {{PATH_MAX - 1, true}, {PATH_MAX, false}, {10u << 20, false}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.length);
    std::string text = padded(each.length);
    ASSERT_EQ(text.size(), each.length);
    struct stat status {};
    // The system is asked first, so the table's expectation is confirmed by stat itself before the
    // path object is held to it.
    EXPECT_EQ(::stat(text.c_str(), &status) == 0, each.exists);
    bridge::Argument argument = bridge::Argument::text(text);
    EXPECT_EQ(ask("pathIsExist", argument), each.exists);
    // A text too long for the system is treated like a missing item, which has zero size.
    EXPECT_EQ(ask("fileIsZeroSize", argument), !each.exists);
    EXPECT_EQ(ask("checkPathIsWritable", argument), each.exists);
  }
}

TEST_F(PathQuestions, AReadOnlyFolderIsNotWritable) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "running as root, for whom every folder on a writable file system passes "
                    "the write-access test";
  fs::path locked = root() / "locked";
  fs::create_directory(locked);
  // Reading and entering stay allowed, so the folder still exists for the questions and only the
  // missing write permission can make the second answer no.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_TRUE(ask("pathIsExist", locked));
  EXPECT_FALSE(ask("checkPathIsWritable", locked));
  fs::permissions(locked, fs::perms::owner_all);
}

}  // namespace
}  // namespace tavrin::modules
