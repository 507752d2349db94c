// execTask and execBuildInTask on the headless backend with real plug-in bundles (the sample
// plug-in and the loader probes) copied into the application bundle, and the relay between the
// notification centre, the delegate and the web views.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bridge/opaque_object.h"
#include "platform/log.h"
#include "platform/notification_center.h"
#include "platform/plugin_bundle.h"
#include "tests/helpers/built_in_task.h"
#include "tests/unit/bridge_fixture.h"
#include "tests/unit/window_fixture.h"
#include "window/lib_callback_service.h"
#include "window/window.h"

namespace tavrin::window {
namespace {

namespace fs = std::filesystem;
using bridge::Argument;
using test::callScript;

// Copies the plug-in bundles into the application bundle before each test, sends operations to one
// Window as JSON text, and reads the answers back from what the headless web view recorded. Tasks
// run in the background and answer through the platform queue, so a test that expects an answer,
// or the lack of one, must pump that queue with waitFor or settle before it looks. The window is
// built with the other members, before SetUp runs, so it exists before the bundles do and finds
// them only when an operation asks for one.
class WindowTasks : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::path plugins = fixture.bundle.pluginsPath();
    fs::create_directories(plugins);
    // The copy needs the recursive option because a bundle is a folder tree. The target name is
    // fixed here, so the tool paths in the tests hold whatever the source folder is called.
    fs::copy(TAVRIN_SAMPLE_PLUGIN, plugins / "SampleTask.bundle", fs::copy_options::recursive);
    for (const char* name : {"Probe.bundle", "FutureMajor.bundle"})
      fs::copy(fs::path(TAVRIN_TEST_PLUGINS) / name, plugins / name, fs::copy_options::recursive);
    test::built_in_task::registerAll();
  }

  // Runs as the initializer of `window`, so it may use only members declared before that one, here
  // `fixture`.
  std::shared_ptr<Window> make(std::shared_ptr<platform::headless::HeadlessWebView> view) {
    return std::make_shared<Window>(bridge::BridgeObjectContext{fixture.shell, view});
  }

  // The operation gets its whole argument as a single JSON text. Tests that need an argument of
  // another kind use callScript directly.
  void call(const char* operation, const Json& argument) {
    callScript(*window, operation, {Argument::text(argument.dump())});
  }

  // The arguments of `callback` once `count` of them have arrived (or time is up).
  std::vector<Json> waitFor(const std::string& callback, size_t count,
                            platform::headless::HeadlessWebView* view = nullptr) {
    // A null view stands for the fixture's own web view.
    view = view ? view : fixture.webView.get();
    std::vector<Json> arguments;
    // The list is read afresh on each check, so after a timeout the caller gets whatever did
    // arrive. It may hold fewer than `count` entries, or more, so check its size before indexing
    // into it.
    fixture.platform.queue().runUntil(
        [&] {
          arguments = test::callbackArguments(fixture.platform, *view, callback);
          return arguments.size() >= count;
        },
        std::chrono::seconds(10));
    return arguments;
  }

  // Lets background jobs that should do nothing have their chance.
  void settle() {
    // The condition never holds, so this pumps the queue for the full 200 milliseconds. A job that
    // answers later than that would go unnoticed.
    fixture.platform.queue().runUntil([] { return false; }, std::chrono::milliseconds(200));
  }

  size_t dictionarySize() {
    auto object =
        std::dynamic_pointer_cast<bridge::OpaqueObject>(window->pluginBundlePath2BundelTaskDic());
    // any_cast needs exactly the type that the window stores. If the map's type changes there,
    // this line throws std::bad_any_cast until it is changed too.
    return std::any_cast<std::map<std::string, std::shared_ptr<bridge::BridgeObject>>>(
               object->value())
        .size();
  }

  // The plug-ins receive and report absolute paths; this is the prefix that turns a tool path such
  // as "/PlugIns/SampleTask.bundle" into one.
  std::string contents() const { return fixture.bundle.contentsPath().string(); }

  // The order of these three matters: `window` is made from `fixture`, and the capture starts
  // before the window so that lines logged while it is built would count too. Destruction runs the
  // other way, window first.
  test::BridgeFixture fixture;
  log::SystemLogCapture log;
  std::shared_ptr<Window> window = make(fixture.webView);
};

// The least that makes execTask run the sample class. Without "useThread" the operation answers
// success and loads nothing.
const Json kSample = {{"useThread", true}, {"bundleClassName", "SampleTask"}};

// Keys in `more` replace those of kSample, and kSample itself stays unchanged because the merge
// works on a copy.
Json sampleWith(Json more) {
  Json argument = kSample;
  argument.update(more);
  return argument;
}

TEST_F(WindowTasks, WithoutUseThreadAnswersSuccessAndLoadsNothing) {
  call(
      "execTask",
      {{"callback", "cb"}, {"taskToolPath", "/PlugIns/SampleTask.bundle"}, {"packageMode", "zip"}});
  // The class does not exist, yet the answer is success: without "useThread" the name is not
  // looked up.
  call("execBuildInTask", {{"callback", "cb"}, {"className", "NoSuchClass"}});
  EXPECT_EQ(test::callbackArguments(fixture.platform, *fixture.webView),
            (std::vector<Json>{{{"success", true}}, {{"success", true}}}));
  EXPECT_EQ(window->lastBundleTask(), nullptr);
  EXPECT_EQ(dictionarySize(), 0u);
  EXPECT_TRUE(log.lines().empty());
}

// The same "zip" mode gave a plain success in the test above, where "useThread" was absent. That
// flag is therefore decided first, and the package mode counts only once it is set.
TEST_F(WindowTasks, AnotherPackageModeLogsAndAnswersNothing) {
  call("execTask", sampleWith({{"packageMode", "zip"},
                               {"callback", "cb"},
                               {"taskToolPath", "/PlugIns/SampleTask.bundle"}}));
  settle();
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("... comeon soon-[Window execTask:] [Line "));
  EXPECT_TRUE(fixture.webView->evaluated.empty());
  EXPECT_EQ(window->lastBundleTask(), nullptr);
}

// Texts that begin with "/plugin/" or "/Plugin" have both spellings rewritten; others stay.
TEST_F(WindowTasks, ToolPathsAreRewrittenAndMissingBundlesLogged) {
  // For example, "/PluginX/plugin/Nope.bundle" passes the test on its beginning, and then only its
  // "/plugin/" part changes, since "/PluginX" is not a whole "/Plugin/" folder.
  // "/x/plugin/Nope.bundle" fails that test and stays as given. The two paths with ".." lead to
  // folders that exist, so their log lines show that such paths are turned down, not merely that
  // nothing was there.
  struct Case {
    const char* given;
    const char* logged;
  } cases[] = {
      {"/plugin/Nope.bundle", "/PlugIns/Nope.bundle"},
      {"/Plugin/Nope.bundle", "/PlugIns/Nope.bundle"},
      {"/PluginX/plugin/Nope.bundle", "/PluginX/PlugIns/Nope.bundle"},
      {"/Plugin/a/plugin/Nope.bundle", "/PlugIns/a/PlugIns/Nope.bundle"},
      {"/x/plugin/Nope.bundle", "/x/plugin/Nope.bundle"},
      {"/plugins/Nope.bundle", "/plugins/Nope.bundle"},
      {"/PlugIns/../../../Outside.bundle", "/PlugIns/../../../Outside.bundle"},
      {"/PlugIns/SampleTask.bundle/..", "/PlugIns/SampleTask.bundle/.."},
  };
  // A real bundle that the ".." paths would reach.
  fs::copy(TAVRIN_SAMPLE_PLUGIN, fixture.folder.path() / "Outside.bundle",
           fs::copy_options::recursive);
  for (const Case& each : cases) {
    SCOPED_TRACE(each.given);
    // A new capture for each case keeps the count at one line per call instead of a running total.
    log::SystemLogCapture lines;
    call("execTask", sampleWith({{"taskToolPath", each.given}, {"callback", "cb"}}));
    ASSERT_EQ(lines.lines().size(), 1u);
    // The text is cut before " [Line " because the source line number changes with every edit of
    // the window's code.
    EXPECT_EQ(lines.lines()[0].substr(0, lines.lines()[0].find(" [Line ")),
              std::string("can't find [") + each.logged + "] plugin-[Window execTask:]");
    EXPECT_EQ(window->lastBundleTask(), nullptr);
  }
  // A failed lookup must leave no entry behind, or a later call could take the path for a loaded
  // bundle.
  EXPECT_EQ(dictionarySize(), 0u);
}

// The two calls spell the path differently, but "/plugin/" is rewritten to "/PlugIns/" before the
// lookup, so both share one dictionary entry.
TEST_F(WindowTasks, ABundleIsLoadedOnceAndEnteredOnce) {
  call("execTask",
       sampleWith({{"taskToolPath", "/plugin/SampleTask.bundle"}, {"passBack", "first"}}));
  // The setters of a later call replace the passback, so the first run reports first.
  auto first = waitFor("first", 2);
  call("execTask", sampleWith({{"taskToolPath", "/PlugIns/SampleTask.bundle"},
                               {"passBack", "second"},
                               {"callMethod", "hello"}}));
  // Each run of the sample reports twice, and the first report names the entry point that was
  // called.
  auto second = waitFor("second", 2);
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(first[0]["entry"], "runWithArgv:");
  // A "callMethod" in the argument selects callMethod, and without one execTask uses runWithArgv.
  // The attached count is still 1 on this second run, so the bundle was not entered again.
  EXPECT_EQ(second[0]["entry"], "callMethod:hello");
  EXPECT_EQ(second[0]["attached"], 1);
  EXPECT_EQ(first[0]["bundlePath"], contents() + "/PlugIns/SampleTask.bundle");
  EXPECT_EQ(dictionarySize(), 1u);
  EXPECT_EQ(window->lastPluginBundlePath(), contents() + "/PlugIns/SampleTask.bundle");
  // Bundle identity must not depend on spelling: the path with "./" in it has to give the same
  // bundle as the path without.
  EXPECT_EQ(platform::PluginBundle::bundleWithPath(contents() + "/PlugIns/SampleTask.bundle"),
            platform::PluginBundle::bundleWithPath(contents() + "/PlugIns/./SampleTask.bundle"));
}

// The argument leaves "bundleClassName" out. The bundle is still loaded and remembered, as the
// last two checks show, but no task runs and neither the log nor the page hears of it.
TEST_F(WindowTasks, AClassMissingFromTheBundleRunsNothingSilently) {
  call("execTask",
       {{"useThread", true}, {"taskToolPath", "/PlugIns/SampleTask.bundle"}, {"passBack", "cb"}});
  settle();
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(fixture.webView->evaluated.empty());
  EXPECT_NE(window->lastBundleTask(), nullptr);
  EXPECT_EQ(dictionarySize(), 1u);
}

TEST_F(WindowTasks, AClassWithoutSelfBundlePathStillRuns) {
  // The accented letter and the control character check that text survives the whole trip: into
  // JSON, through the plug-in, and back out of the script call.
  call("execTask", {{"useThread", true},
                    {"taskToolPath", "/PlugIns/SampleTask.bundle"},
                    {"bundleClassName", "SampleEcho"},
                    {"passBack", "echoed"},
                    {"arguments", {{"k", "é\u0001"}}}});
  EXPECT_EQ(waitFor("echoed", 1), (std::vector<Json>{{{"echo", {{"k", "é\u0001"}}}}}));
}

TEST_F(WindowTasks, LoaderFailuresAreLoggedOnceAndRunNothing) {
  // The cases fail at different stages: the interface version, a setter that reports failure, a
  // setter the class lacks, and a folder that is no plug-in bundle. Each must give exactly one
  // line and no call to "probed".
  struct Case {
    const char* toolPath;
    const char* className;
    const char* logged;
  } cases[] = {
      {"/PlugIns/FutureMajor.bundle", "Later",
       "uses plug-in interface 99.7, and this shell loads interface 1.x only"},
      {"/PlugIns/Probe.bundle", "Refusing", "error = +[Refusing setMyPassback:]: the task failed"},
      {"/PlugIns/Probe.bundle", "Deaf",
       "error = +[Deaf setMyDelegate:]: the class does not answer"},
      {"/Resources", "Any", "error = the bundle "},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.toolPath + std::string(" ") + each.className);
    log::SystemLogCapture lines;
    call("execTask", {{"useThread", true},
                      {"taskToolPath", each.toolPath},
                      {"bundleClassName", each.className},
                      {"passBack", "probed"}});
    settle();
    ASSERT_EQ(lines.lines().size(), 1u);
    // The reason stands in the middle of the line, before the operation's name, so both are
    // searched for instead of compared from the start.
    EXPECT_NE(lines.lines()[0].find(each.logged), std::string::npos) << lines.lines()[0];
    EXPECT_NE(lines.lines()[0].find("-[Window execTask:] [Line "), std::string::npos);
  }
  EXPECT_TRUE(test::callbackArguments(fixture.platform, *fixture.webView, "probed").empty());
}

// A later minor version's larger structures load; a member past a class's size is absent.
TEST_F(WindowTasks, StructureSizesDecideWhatAClassAnswers) {
  call("execTask", {{"useThread", true},
                    {"taskToolPath", "/PlugIns/Probe.bundle"},
                    {"bundleClassName", "Later"},
                    {"callMethod", "m"}});
  // No "passBack" is given in this test; the probe classes report under "probed" regardless.
  EXPECT_EQ(waitFor("probed", 1), (std::vector<Json>{{{"entry", "callMethod:WithArgv:"}}}));
  // Both classes report under the same name, so the first report must go before the absence of a
  // second can be checked.
  fixture.webView->evaluated.clear();
  call("execTask", {{"useThread", true},
                    {"taskToolPath", "/PlugIns/Probe.bundle"},
                    {"bundleClassName", "Earlier"},
                    {"callMethod", "m"}});
  // The call names a method, but callMethod lies past the size that Earlier declares. The task is
  // dropped, with no fallback to runWithArgv; the next call shows that Earlier does run when no
  // method is named.
  settle();
  EXPECT_TRUE(test::callbackArguments(fixture.platform, *fixture.webView, "probed").empty());
  call("execTask", {{"useThread", true},
                    {"taskToolPath", "/PlugIns/Probe.bundle"},
                    {"bundleClassName", "Earlier"}});
  EXPECT_EQ(waitFor("probed", 1), (std::vector<Json>{{{"entry", "runWithArgv:"}}}));
}

// No "callMethod" is given here, which would lead execTask to runWithArgv. A built-in task gets
// callMethod all the same, with an empty method name.
TEST_F(WindowTasks, BuiltInTasksAlwaysGetCallMethod) {
  call("execBuildInTask", {{"useThread", true},
                           {"className", "BuiltInProbe"},
                           {"passBack", "built"},
                           {"arguments", {1, 2}}});
  EXPECT_EQ(
      waitFor("built", 1),
      (std::vector<Json>{
          {{"builtIn", true}, {"method", ""}, {"argv", {1, 2}}, {"lifecycle", "QuorvexLAB"}}}));
  // A name of no class, and a class that gives no instance, stop silently.
  call("execBuildInTask", {{"useThread", true}, {"className", "NoSuchClass"}, {"passBack", "x"}});
  // This call shares the passback "built", so an answer from it would raise the count checked
  // below from 1 to 2.
  call("execBuildInTask",
       {{"useThread", true}, {"className", "BuiltInNoInstance"}, {"passBack", "built"}});
  settle();
  EXPECT_EQ(test::callbackArguments(fixture.platform, *fixture.webView, "built").size(), 1u);
  // The single line belongs to the first task, which shows that the two calls that found nothing
  // to run logged nothing either.
  EXPECT_TRUE(log.lines().size() == 1 && log.lines()[0].starts_with("Notice by BuiltInProbe  "));
}

// SampleEcho lies in a bundle that is present on disk but that this test has not loaded, so its
// name finds nothing. Loading Probe.bundle through execTask is what makes Deaf known to
// execBuildInTask.
TEST_F(WindowTasks, BuiltInTasksFindClassesOfLoadedBundles) {
  call("execBuildInTask",
       {{"useThread", true}, {"className", "SampleEcho"}, {"passBack", "echoed"}});
  settle();
  EXPECT_TRUE(fixture.webView->evaluated.empty());
  call("execTask", {{"useThread", true},
                    {"taskToolPath", "/PlugIns/Probe.bundle"},
                    {"bundleClassName", "Deaf"}});
  // Starts after the execTask call because that call logs a failure of its own for Deaf, which
  // would make two lines.
  log::SystemLogCapture lines;
  call("execBuildInTask", {{"useThread", true}, {"className", "Deaf"}});
  ASSERT_EQ(lines.lines().size(), 1u);
  EXPECT_TRUE(lines.lines()[0].starts_with(
      "+[Deaf setMyDelegate:]: the class does not answer-[Window execBuildInTask:] [Line "));
}

// The failing run and the next one share a passback, so any report from the failing run would show
// up as a third entry or as a different first one.
TEST_F(WindowTasks, ATaskThatThrowsIsDropped) {
  call("execTask", sampleWith({{"taskToolPath", "/PlugIns/SampleTask.bundle"},
                               {"callMethod", "fail"},
                               {"passBack", "after"}}));
  call("execTask", sampleWith({{"taskToolPath", "/PlugIns/SampleTask.bundle"},
                               {"callMethod", "again"},
                               {"passBack", "after"}}));
  auto after = waitFor("after", 2);
  settle();
  ASSERT_EQ(test::callbackArguments(fixture.platform, *fixture.webView, "after").size(), 2u);
  EXPECT_EQ(after[0]["entry"], "callMethod:again");
}

// One argument is not text at all, and the other is valid JSON with an object where a truth value
// belongs. Both failures end in the log under the operation's name, and the page gets no answer
// even though "cb" was given.
TEST_F(WindowTasks, ABadArgumentIsLoggedAsTheOperationsFailure) {
  callScript(*window, "execTask", {Argument::number(3)});
  call("execTask", {{"useThread", {{"not", "a truth value"}}}, {"callback", "cb"}});
  ASSERT_EQ(log.lines().size(), 2u);
  for (const std::string& line : log.lines())
    EXPECT_TRUE(line.starts_with("-[Window execTask:] [Line ")) << line;
  EXPECT_TRUE(test::callbackArguments(fixture.platform, *fixture.webView).empty());
}

// Gives each test its own notification centre, so a posted notification reaches only the relays
// that test has made. Objects enter either through the centre or through a relay's delegate, and
// both ways end in a script call to "page.got" that the web view records.
class Relay : public ::testing::Test {
 protected:
  // Keep the returned pointer: a relay listens only while it is alive, and dropping it ends
  // delivery to its web view.
  std::shared_ptr<LibCallbackService> relayFor(
      const std::shared_ptr<platform::headless::HeadlessWebView>& view) {
    return LibCallbackService::initWithWebView(bridge::BridgeObjectContext{fixture.shell, view},
                                               center);
  }
  // Takes any JSON value, not only objects, so that tests can post what a relay has to ignore.
  void post(Json object) {
    center.post(platform::Notification{LibCallbackService::kPluginNotification, std::move(object)});
  }
  std::vector<Json> received(const platform::headless::HeadlessWebView& view) {
    return test::callbackArguments(fixture.platform, view, "page.got");
  }

  test::BridgeFixture fixture;
  platform::NotificationCenter center;
  log::SystemLogCapture log;
};

TEST_F(Relay, ANotificationReachesEveryRelaysWebView) {
  auto second = std::make_shared<platform::headless::HeadlessWebView>();
  auto one = relayFor(fixture.webView);
  auto two = relayFor(second);
  post({{"data", {{"n", 1}}}, {"passback", "page.got"}, {"service", "Sender"}});
  EXPECT_EQ(received(*fixture.webView), (std::vector<Json>{{{"n", 1}}}));
  EXPECT_EQ(received(*second), (std::vector<Json>{{{"n", 1}}}));
  // Each relay logs the notification for itself, hence two lines for one post.
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_TRUE(log.lines()[0].starts_with(
      "[MainThread]##Notice by Sender  #####  -[LibCallbackService receivePluginNotification:] "
      "[Line "));
  two.reset();
  post({{"data", 2}, {"passback", "page.got"}});
  // The second view still holds only the entry from before its relay was dropped, while the first
  // goes on receiving.
  EXPECT_EQ(received(*second).size(), 1u);
  EXPECT_EQ(received(*fixture.webView).back(), 2);
}

TEST_F(Relay, ObjectsThatAreNoDictionaryOrNameNoFunctionCallNothing) {
  auto relay = relayFor(fixture.webView);
  post(Json::array({"page.got", 1}));
  post("page.got");
  // An object that is no dictionary is dropped before anything is logged. The three dictionaries
  // below are logged first and dropped afterwards, for want of a usable passback.
  EXPECT_TRUE(log.lines().empty());
  post({{"data", 1}});
  post({{"data", 1}, {"passback", ""}});
  post({{"data", 1}, {"passback", 7}, {"service", {1, 2}}});
  EXPECT_EQ(log.lines().size(), 3u);
  // A service that is not text appears in the log as its JSON form.
  EXPECT_NE(log.lines()[2].find("Notice by [1,2]  #####"), std::string::npos);
  EXPECT_TRUE(received(*fixture.webView).empty());
  // Missing data does not stop the call; the page function receives null.
  post({{"passback", "page.got"}});
  EXPECT_EQ(received(*fixture.webView), (std::vector<Json>{nullptr}));
}

// The delegate is a plain C structure that a plug-in may still hold once the relay is gone. It
// must stay readable then and answer with a status instead of reaching for the relay.
TEST_F(Relay, TheDelegateOutlivesItsRelay) {
  auto relay = relayFor(fixture.webView);
  const tavrin_delegate* delegate = relay->delegate();
  auto pass = [&](std::string_view info) {
    return delegate->task_service_did_pass_back_info(delegate, "Task", 4, info.data(), info.size(),
                                                     "page.got", 8);
  };
  // The escaped zero must reach the page as one character, so neither the text nor the decoded
  // value may be handled as a zero-terminated string.
  EXPECT_EQ(pass("{\"a\":\"\\u0000\"}"), TAVRIN_STATUS_OK);
  EXPECT_EQ(pass("{\"a\":"), TAVRIN_STATUS_INVALID_JSON);
  // A lone 0xff byte is not valid UTF-8, so the text is refused although its quotes match.
  EXPECT_EQ(pass("\"\xff\""), TAVRIN_STATUS_INVALID_JSON);
  EXPECT_EQ(received(*fixture.webView), (std::vector<Json>{{{"a", std::string(1, '\0')}}}));
  // Only the accepted text is logged; the two refused ones leave neither a line nor a call.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with(
      "Notice by Task  #####  -[LibCallbackService taskService:didPassBackInfo:withCallback:] "
      "[Line "));
  relay.reset();
  // "1" is valid JSON and would be accepted while the relay lived, so the status comes from the
  // relay's absence alone.
  EXPECT_EQ(pass("1"), TAVRIN_STATUS_GONE);
}

}  // namespace
}  // namespace tavrin::window
