/*
 * Runs LaunchTasks against real shell scripts, a small bundle and a preference store on disk, and
 * judges it by the log lines, the files the scripts leave and the values stored. A task is skipped
 * when its conditions already hold; when it runs and exits with 0, the values of its conditions
 * are stored, so a later launch skips it. A task that cannot start ends alone, whereas a malformed
 * one ends the whole run. The last tests cover how tokens in paths and arguments are replaced.
 */
#include "app/launch_tasks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "bridge/value_conversion.h"
#include "platform/log.h"
#include "platform/preference_store.h"
#include "platform/property_list.h"
#include "tests/unit/temporary_folder.h"

namespace tavrin::app {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
namespace fs = std::filesystem;

// Sets (or, with none, removes) an environment variable for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied into a string before the variable is changed, because the pointer from getenv may no
    // longer be valid after setenv or unsetenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  // A variable that was unset before is removed again rather than left empty. Nested objects for
  // the same name must end in reverse order, as scopes do, for the first value to return.
  ~ScopedVariable() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  // A copy would restore the old value a second time, possibly over a newer one.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; string literals do.
  const char* name_;
  std::optional<std::string> old_;
};

// A missing file reads as an empty text, not as an error. The run counts and the waits for a file
// to fill rely on this.
std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A final newline does not add an empty line, so a script that echoes twice gives two lines.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Generous: the condition is about ordering, never about speed.
bool eventually(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    // The time is looked at only after the condition has failed, so the condition is tried at
    // least once however slow the machine is.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A bundle, a preference store file and /bin/sh scripts in a temporary folder. Each run reads
// the store afresh from its file, as a later launch of the application does.
class LaunchTasksTest : public ::testing::Test {
 protected:
  // Runs after the member initialisers, so the paths are already set. The scripts and the bundle
  // live in a folder new to each test, so no state passes from one test to the next.
  LaunchTasksTest() {
    fs::create_directories(bundlePath / "Contents" / "Resources");
    fs::create_directories(bundlePath / "Contents" / "PlugIns");
    Json info = {{"CFBundleName", "Demo"}, {"CFBundleIdentifier", "test.tavrin.demo"}};
    std::ofstream(bundlePath / "Contents" / "Info.plist") << *platform::toXmlPropertyList(info);
    // The script appends a line to the file named by its first argument and exits with its second,
    // or with 0 when none is given. Appending lets several runs be counted.
    counter = script(folder.path() / "count.sh", "echo ran >> \"$1\"\nexit \"${2:-0}\"\n");
  }

  platform::Bundle bundle() const { return *platform::Bundle::at(bundlePath); }

  std::string script(const fs::path& path, const std::string& body) const {
    fs::create_directories(path.parent_path());
    // The stream must be closed before the script is started, since Linux refuses to execute a
    // file still open for writing. As a temporary it closes at the end of this statement.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }

  // A waited-for task that appends a line to `marker` and exits with `status`.
  Json countingTask(const std::string& marker, int status = 0) const {
    return {{"id", marker},
            {"descript", "counts"},
            {"taskAppPath", counter},
            {"command", Json::array({(folder.path() / marker).string(), std::to_string(status)})},
            {"waitUntilExit", true}};
  }

  // A task that never ran has left no file, which counts as 0.
  int runs(const std::string& marker) const {
    return static_cast<int>(linesOf(readFile(folder.path() / marker)).size());
  }

  // Does one launch: opens the store from its file, runs the tasks and returns the captured log.
  // The capture must exist before the run starts, or the first lines would be missed.
  std::vector<std::string> runConfiguration(std::optional<Json> configuration) {
    platform::PreferenceStore store(storeFile);
    log::SystemLogCapture capture;
    LaunchTasks(std::move(configuration), bundle(), store).process_tasks();
    return capture.lines();
  }
  std::vector<std::string> runTasks(const Json& tasks) {
    return runConfiguration(Json{{"Tasks", tasks}});
  }

  // Opens a new store on the file, so a value is seen only if the run really saved it and did not
  // just hold it in memory.
  std::optional<Json> stored(const std::string& key) const {
    return platform::PreferenceStore(storeFile).value(key);
  }
  // Prepares a value as if an earlier launch had saved it. A true result from synchronize means
  // failure, hence the negated check.
  void store(const std::string& key, Json value) const {
    platform::PreferenceStore preferences(storeFile);
    preferences.setValue(key, std::move(value));
    ASSERT_FALSE(preferences.synchronize());
  }

  // Declared first because the paths below are built from it, and destroyed last.
  test::TemporaryFolder folder;
  fs::path bundlePath = folder.path() / "Demo.app";
  fs::path storeFile = folder.path() / "config" / "preferences.plist";
  std::string counter;
};

TEST_F(LaunchTasksTest, NothingToDoWithoutTasks) {
  // Having no configuration and having one without a Tasks entry are both ordinary: the log holds
  // its opening line and no error.
  EXPECT_EQ(runConfiguration(std::nullopt), std::vector<std::string>{"<App> process_tasks"});
  EXPECT_EQ(runConfiguration(Json{{"AppExInfo", Json::object()}}),
            std::vector<std::string>{"<App> process_tasks"});
}

TEST_F(LaunchTasksTest, RunsUntilOnceSucceededThenSkips) {
  Json task = countingTask("once");
  task["id"] = "install";
  task["descript"] = "Install once";
  // Nothing is stored at first, so neither condition holds and the task runs. Success stores 1 and
  // 3; on the second launch 1 == 1 and 3 >= 3 both hold, and the task is skipped.
  task["conditions"] = Json::array({{{"key", "installed"}, {"op", "=="}, {"value", 1}},
                                    {{"key", "version"}, {"op", ">="}, {"value", 3}}});

  auto first = runTasks(Json::array({task}));
  // Comparing the whole log also proves that nothing else was reported.
  EXPECT_EQ(first, (std::vector<std::string>{
                       "<App> process_tasks",
                       "<app>process_task [id:install, descript:Install once] success."}));
  EXPECT_EQ(runs("once"), 1);
  EXPECT_EQ(stored("installed"), Json(1));
  EXPECT_EQ(stored("version"), Json(3));

  auto second = runTasks(Json::array({task}));
  EXPECT_EQ(second, (std::vector<std::string>{"<App> process_tasks", "不符合条件"}));
  EXPECT_EQ(runs("once"), 1);
}

TEST_F(LaunchTasksTest, NonZeroStatusRecordsNothingAndRunsAgain) {
  Json task = countingTask("failing", 2);
  // An id may be a number as well as a text; the log shows it as 42.
  task["id"] = 42;
  task["conditions"] = Json::array({{{"key", "installed"}, {"op", "=="}, {"value", 1}}});

  // The second pass matters: since the failure stored nothing, the condition still does not hold
  // and the script runs again, bringing the count to 2.
  for (int launch = 1; launch <= 2; ++launch) {
    auto lines = runTasks(Json::array({task}));
    EXPECT_THAT(lines, Contains("<app>process_task [id:42, descript:counts] failed."));
    EXPECT_EQ(runs("failing"), launch);
    EXPECT_FALSE(stored("installed"));
  }
}

// `runs` tells whether the task is expected to start, which is the opposite of the comparison
// holding. Stored 4 with >= 5 does not hold, so the task runs.
struct ComparisonCase {
  std::string op;
  Json stored;
  Json value;
  bool runs;
};

// Makes a failing case readable in the test output, for example as: stored 4 >= 5.
void PrintTo(const ComparisonCase& c, std::ostream* out) {
  *out << "stored " << c.stored.dump() << " " << c.op << " " << c.value.dump();
}

class LaunchTaskConditions : public LaunchTasksTest,
                             public ::testing::WithParamInterface<ComparisonCase> {};

TEST_P(LaunchTaskConditions, SkipsOrRunsAsUnsignedNumbers) {
  const ComparisonCase& c = GetParam();
  store("marker", c.stored);
  Json task = countingTask("compared");
  task["conditions"] = Json::array({{{"key", "marker"}, {"op", c.op}, {"value", c.value}}});

  auto lines = runTasks(Json::array({task}));
  if (c.runs) {
    EXPECT_EQ(runs("compared"), 1);
    EXPECT_THAT(lines, Contains(HasSubstr("success.")));
    ASSERT_TRUE(stored("marker"));
    // Success replaces the stored value with the condition's own, so 4 becomes 5. Both sides are
    // read as unsigned numbers, as the tasks read them, because the file may give -1 back in
    // another form.
    EXPECT_EQ(bridge::readUnsigned(*stored("marker")), bridge::readUnsigned(c.value));
  } else {
    EXPECT_EQ(runs("compared"), 0);
    EXPECT_THAT(lines, Contains("不符合条件"));
    // A skipped task leaves the stored value untouched, including its type: the text "7" is not
    // rewritten as a number.
    EXPECT_EQ(stored("marker"), c.stored);
  }
}

// The last field is true where the task must run. With <, stored 3 against 5 holds and skips,
// while 5 against 5 does not hold and runs.
INSTANTIATE_TEST_SUITE_P(Table, LaunchTaskConditions,
                         ::testing::Values(
                             // ">" skips on equality, like ">=".
                             ComparisonCase{">", 5, 5, false}, ComparisonCase{">", 4, 5, true},
                             ComparisonCase{">=", 5, 5, false}, ComparisonCase{">=", 4, 5, true},
                             ComparisonCase{"<", 3, 5, false}, ComparisonCase{"<", 5, 5, true},
                             ComparisonCase{"<=", 5, 5, false}, ComparisonCase{"<=", 6, 5, true},
                             ComparisonCase{"==", 5, 5, false}, ComparisonCase{"==", 4, 5, true},
                             // Any other operator never blocks.
                             ComparisonCase{"!=", 5, 5, true}, ComparisonCase{"!=", 4, 5, true},
                             ComparisonCase{"=>", 5, 5, true},
                             // A negative number is a very large unsigned one, on either side.
                             ComparisonCase{">", -1, 5, false}, ComparisonCase{">=", -1, 5, false},
                             ComparisonCase{"<", -1, 5, true}, ComparisonCase{"<", -1, -1, true},
                             ComparisonCase{"==", -1, -1, false},
                             // A stored text is read for its number.
                             ComparisonCase{"==", "7", 7, false}));

TEST_F(LaunchTasksTest, TaskNotWaitedForIsStillRunningWhenItsStatusIsRead) {
  fs::path work = folder.path() / "work";
  fs::create_directories(work);
  // The script reports its process id, then waits for a file named release, so the test decides
  // when it ends and no timing is involved.
  std::string waiting = script(folder.path() / "wait.sh",
                               "echo $$ > \"$1/pid\"\n"
                               "while [ ! -e \"$1/release\" ]; do sleep 0.05; done\n"
                               "echo ended > \"$1/ended\"\n");
  // Without waitUntilExit the exit status is asked for while the script still waits. That is
  // logged as an error, the condition is not stored, and the next task goes ahead.
  Json background = {
      {"id", "service"},
      {"taskAppPath", waiting},
      {"command", Json::array({work.string()})},
      {"conditions", Json::array({{{"key", "started"}, {"op", "=="}, {"value", 1}}})}};

  auto lines = runTasks(Json::array({background, countingTask("after")}));
  EXPECT_THAT(lines, Contains(StartsWith("发现错误: ")));
  EXPECT_THAT(lines, Not(Contains(HasSubstr("[id:service"))));
  EXPECT_FALSE(stored("started"));
  EXPECT_EQ(runs("after"), 1);

  // The child really runs on; once it ends it is reaped rather than left a zombie.
  ASSERT_TRUE(eventually([&] { return !readFile(work / "pid").empty(); }));
  // Safe to parse only after the wait above, since the script may not have written its id when the
  // run returns.
  pid_t pid = std::stoi(readFile(work / "pid"));
  std::ofstream(work / "release") << "go";
  EXPECT_TRUE(eventually([&] { return fs::exists(work / "ended"); }));
  // Signal 0 only tests whether the process exists, and it still succeeds for a zombie. ESRCH
  // therefore shows that the child was reaped, not merely that it ended.
  EXPECT_TRUE(eventually([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; }));
}

TEST_F(LaunchTasksTest, BundleResourceTokenRunsAProgramInsideTheBundle) {
  script(bundlePath / "Contents" / "Resources" / "tools" / "count.sh", "echo ran >> \"$1\"\n");
  Json inside = countingTask("inside");
  // BUNDEL is the spelling the code recognises, and configurations depend on it. The other
  // spelling is left as it stands, so the task looks for a program of that literal name and fails
  // to start.
  inside["taskAppPath"] = "${BUNDEL_RESOURCE}/tools/count.sh";
  Json misspelt = countingTask("misspelt");
  misspelt["taskAppPath"] = "${BUNDLE_RESOURCE}/tools/count.sh";

  auto lines = runTasks(Json::array({inside, misspelt}));
  EXPECT_EQ(runs("inside"), 1);
  EXPECT_EQ(runs("misspelt"), 0);
  EXPECT_THAT(lines, Contains(AllOf(StartsWith("发现错误: "),
                                    HasSubstr("${BUNDLE_RESOURCE}/tools/count.sh"))));
}

TEST_F(LaunchTasksTest, WorkingDirectoryAndArgumentsAreExpanded) {
  // The ${TEMP} token follows TMPDIR, so the output lands in the test's own folder.
  ScopedVariable temp("TMPDIR", folder.path().string());
  std::string pwd = script(folder.path() / "pwd.sh", "pwd > \"$1\"\n");
  Json task = {{"taskAppPath", pwd},
               {"command", Json::array({"${TEMP}/pwd.txt"})},
               {"currentDirectoryPath", "${BUNDEL_PLUGIN}"},
               {"waitUntilExit", true}};

  runTasks(Json::array({task}));
  EXPECT_EQ(readFile(folder.path() / "pwd.txt"),
            fs::canonical(bundlePath / "Contents" / "PlugIns").string() + "\n");
}

// A dictionary with entries replaces the inherited environment instead of adding to it, while an
// empty one counts as none given and the child inherits everything. The mark set here shows which
// of the two happened.
TEST_F(LaunchTasksTest, EnvironmentDictionaryIsTheWholeEnvironment) {
  ScopedVariable mark("TAVRIN_TEST_MARK", "inherited");
  // The full path is needed because the replaced environment contains no PATH to search.
  std::string dump = script(folder.path() / "env.sh", "/usr/bin/env > \"$1\"\n");
  auto task = [&](const std::string& output, Json environment) {
    return Json{{"taskAppPath", dump},
                {"command", Json::array({(folder.path() / output).string()})},
                {"environmentDic", std::move(environment)},
                {"waitUntilExit", true}};
  };

  runTasks(Json::array(
      {task("alone.txt", {{"ONLY_ME", "here"}}), task("inherited.txt", Json::object())}));

  std::vector<std::string> alone;
  for (const std::string& line : linesOf(readFile(folder.path() / "alone.txt")))
    if (!line.starts_with("PWD=")) alone.push_back(line);  // the shell sets PWD itself
  EXPECT_EQ(alone, std::vector<std::string>{"ONLY_ME=here"});
  EXPECT_THAT(linesOf(readFile(folder.path() / "inherited.txt")),
              Contains("TAVRIN_TEST_MARK=inherited"));
}

struct StartFailureCase {
  std::string name;
  // A function rather than a finished task, because the cases are registered before any test has
  // made its temporary folder or its counting script.
  std::function<Json(const fs::path& folder, const std::string& counter)> task;
  std::string described;
};

void PrintTo(const StartFailureCase& c, std::ostream* out) { *out << c.name; }

class LaunchTaskStartFailure : public LaunchTasksTest,
                               public ::testing::WithParamInterface<StartFailureCase> {};

// The failing task has a condition and is waited for, so a start failure mistaken for success
// would show up as a stored value. The task after it must still run and report success.
TEST_P(LaunchTaskStartFailure, EndsOnlyItsTask) {
  Json failing = GetParam().task(folder.path(), counter);
  failing["waitUntilExit"] = true;
  failing["conditions"] = Json::array({{{"key", "done"}, {"op", "=="}, {"value", 1}}});
  Json next = countingTask("next");
  next["id"] = 7;
  // Without a description the log line shows (null) in its place.
  next.erase("descript");

  auto lines = runTasks(Json::array({failing, next}));
  EXPECT_THAT(lines, Contains(AllOf(StartsWith("发现错误: "), HasSubstr(GetParam().described))));
  EXPECT_FALSE(stored("done"));
  EXPECT_THAT(lines, Contains("<app>process_task [id:7, descript:(null)] success."));
  EXPECT_EQ(runs("next"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LaunchTaskStartFailure,
    ::testing::Values(
        StartFailureCase{"missing program",
                         [](const fs::path& folder, const std::string&) {
                           return Json{{"taskAppPath", (folder / "missing").string()}};
                         },
                         "No such file or directory"},
        StartFailureCase{"program not executable",
                         [](const fs::path& folder, const std::string&) {
                           // A file created by a stream has no execute permission, so starting it
                           // fails although it exists.
                           std::ofstream(folder / "plain.sh") << "#!/bin/sh\n";
                           return Json{{"taskAppPath", (folder / "plain.sh").string()}};
                         },
                         "Permission denied"},
        // Without a search of the executable path a bare name is not found.
        StartFailureCase{"bare program name",
                         [](const fs::path&, const std::string&) {
                           // The name would be found through PATH; the error shows that the path
                           // is taken exactly as given.
                           return Json{{"taskAppPath", "true"}};
                         },
                         "cannot start true"},
        StartFailureCase{"no program",
                         [](const fs::path&, const std::string&) {
                           return Json{{"id", "x"}};
                         },
                         "taskAppPath"},
        StartFailureCase{"missing working directory",
                         [](const fs::path& folder, const std::string& counter) {
                           // The program itself is valid here, so the failure can come only from
                           // the working directory, which the error must name.
                           return Json{{"taskAppPath", counter},
                                       {"command", Json::array({(folder / "never").string()})},
                                       {"currentDirectoryPath", (folder / "nowhere").string()}};
                         },
                         "nowhere"}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so the spaces in the case names
      // are replaced.
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

// Unlike a start failure, these are faults in the configuration itself, found while a task is
// being read.
struct ReadFailureCase {
  std::string name;
  // Merged over a complete counting task; any other value is the whole task.
  Json task;
};

void PrintTo(const ReadFailureCase& c, std::ostream* out) { *out << c.name; }

class LaunchTaskReadFailure : public LaunchTasksTest,
                              public ::testing::WithParamInterface<ReadFailureCase> {};

// The error line has a different opening from that of a single failed task, and the test demands
// the one and forbids the other. Nothing after the fault may run, not even a valid task.
TEST_P(LaunchTaskReadFailure, EndsTheWholeRun) {
  Json malformed = GetParam().task;
  if (malformed.is_object()) {
    Json complete = countingTask("malformed");
    // Replaces whole top-level entries, so each case spoils one field and leaves the others valid.
    // The fault under test is then the only reason for the task not to run.
    complete.update(malformed);
    malformed = complete;
  }
  auto lines = runTasks(Json::array({malformed, countingTask("next")}));
  EXPECT_THAT(lines, Contains(StartsWith("error: ")));
  EXPECT_THAT(lines, Not(Contains(StartsWith("发现错误"))));
  EXPECT_EQ(runs("malformed"), 0);
  EXPECT_EQ(runs("next"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LaunchTaskReadFailure,
    ::testing::Values(
        ReadFailureCase{"task_not_an_object", "a task"},
        ReadFailureCase{
            "condition_value_as_text",
            {{"conditions", Json::array({{{"key", "k"}, {"op", "=="}, {"value", "1"}}})}}},
        ReadFailureCase{"condition_not_an_object", {{"conditions", Json::array({"k"})}}},
        ReadFailureCase{"condition_without_key",
                        {{"conditions", Json::array({{{"op", "=="}, {"value", 1}}})}}},
        ReadFailureCase{"conditions_not_an_array", {{"conditions", "k"}}},
        ReadFailureCase{"command_not_an_array", {{"command", "x"}}},
        ReadFailureCase{"command_element_not_text", {{"command", Json::array({1})}}},
        ReadFailureCase{"program_not_text", {{"taskAppPath", 3}}},
        ReadFailureCase{"environment_not_an_object", {{"environmentDic", Json::array({"A=b"})}}},
        ReadFailureCase{"environment_value_not_text", {{"environmentDic", {{"A", 1}}}}},
        ReadFailureCase{"wait_flag_null", {{"waitUntilExit", nullptr}}}),
    [](const auto& info) { return info.param.name; });

TEST_F(LaunchTasksTest, TasksThatAreNoListEndTheRun) {
  // A valid task given directly, not inside an array, is refused; it is not treated as a list of
  // one.
  EXPECT_THAT(runConfiguration(Json{{"Tasks", countingTask("alone")}}),
              Contains(StartsWith("error: ")));
  EXPECT_EQ(runs("alone"), 0);
}

// Sets the variables to folders inside the temporary one, so the expected texts do not depend on
// the machine. The folders need not exist, as only text is replaced.
class LaunchEnvironmentStrings : public LaunchTasksTest {
 protected:
  fs::path home = folder.path() / "home";
  ScopedVariable homeVariable{"HOME", home.string()};
  ScopedVariable tempVariable{"TMPDIR", (folder.path() / "tmp").string()};
  ScopedVariable cacheVariable{"XDG_CACHE_HOME", (folder.path() / "cache").string()};
  platform::PreferenceStore preferences{storeFile};
  // Must stay after `preferences`, which it is given and which has to be built first and destroyed
  // last.
  LaunchTasks tasks{std::nullopt, bundle(), preferences};
};

TEST_F(LaunchEnvironmentStrings, ReplacesEveryToken) {
  std::string resources = (bundlePath / "Contents" / "Resources").string();
  const std::pair<std::string, std::string> cases[] = {
      {"${HOME}", home.string()},
      {"${BUNDLE}", bundlePath.string()},
      {"${BUNDEL_RESOURCE}/bin/tool", resources + "/bin/tool"},
      {"${BUNDEL_PLUGIN}", (bundlePath / "Contents" / "PlugIns").string()},
      {"${DOCUMENTS}", home.string() + "/Documents"},
      {"${LIBRARY}", home.string() + "/Library"},
      {"${TEMP}", (folder.path() / "tmp").string()},
      {"${CACHE}", (folder.path() / "cache").string()},
      {"${HOME}:${HOME}", home.string() + ":" + home.string()},
      {"${BUNDLE}|${BUNDEL_RESOURCE}", bundlePath.string() + "|" + resources},
      {"plain text", "plain text"},
      // Not tokens: the correct spelling of the bundle folders, other letter case, no braces.
      {"${BUNDLE_RESOURCE}/x", "${BUNDLE_RESOURCE}/x"},
      {"${BUNDLE_PLUGIN}", "${BUNDLE_PLUGIN}"},
      {"${home}", "${home}"},
      {"$HOME", "$HOME"},
  };
  // Tokens are replaced wherever they occur and as often as they occur, so ${HOME}:${HOME} gives
  // the folder twice. Whatever is not a token passes through unchanged.
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(tasks.update_env_string(text), expected) << text;
  // An absent text stays absent and does not become an empty one, so the two can still be told
  // apart.
  EXPECT_EQ(tasks.update_env_string(std::nullopt), std::nullopt);
}

TEST_F(LaunchEnvironmentStrings, FallsBackToTheStandardFolders) {
  {
    // The variables are read when a text is expanded, not when `tasks` was built, so removing them
    // here takes effect. The block puts them back before the next case.
    ScopedVariable noTemp("TMPDIR", std::nullopt);
    ScopedVariable noCache("XDG_CACHE_HOME", std::nullopt);
    EXPECT_EQ(tasks.update_env_string("${TEMP}"), "/tmp");
    EXPECT_EQ(tasks.update_env_string("${CACHE}"), home.string() + "/.cache");
  }
  // A relative path in this variable is ignored, as the XDG base directory rules require, and the
  // folder under HOME is used as if it were unset.
  ScopedVariable relativeCache("XDG_CACHE_HOME", "cache");
  EXPECT_EQ(tasks.update_env_string("${CACHE}"), home.string() + "/.cache");
}

}  // namespace
}  // namespace tavrin::app
