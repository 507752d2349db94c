// The open and save panels, the recent-documents step and the drop hand-over of the window
// object on the headless backend: panels answered by a script, drops handed in by the web
// view, and the records the page receives for real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/log.h"
#include "tests/unit/bridge_fixture.h"
#include "tests/unit/window_fixture.h"
#include "window/file_description.h"
#include "window/window.h"

namespace tavrin::window {
namespace {

namespace fs = std::filesystem;
using bridge::Argument;
using platform::FilePanel;
using platform::headless::HeadlessFilePanel;
using Paths = std::vector<std::string>;

// The tests drive one Window over a real temporary tree. answerPanels() decides beforehand what a
// panel returns, call() sends a request as the page does and hands back its answer, and drop()
// passes items in as the web view would. Side effects beyond the callback are read from recent(),
// alerts(), the panels made and the paths granted to the web view.
class PanelsAndDrops : public ::testing::Test {
 protected:
  // The names serve the type filter: b.PNG differs from png only in case, photos is a folder
  // without an extension, and album.png is a folder with one. The body runs after the members are
  // initialised, so root is ready.
  PanelsAndDrops() {
    fs::create_directories(root / "folder");
    fs::create_directories(root / "photos");
    fs::create_directories(root / "album.png");
    for (const char* name : {"a.png", "b.PNG", "c.jpg", "plain.txt"})
      std::ofstream(root / name) << "x";
  }

  // The callbacks evaluated since the last call, as JSON.
  std::vector<Json> answers(std::string_view callback = "cb") {
    auto found = test::callbackArguments(fixture.platform, *fixture.webView, callback);
    fixture.webView->evaluated.clear();
    return found;
  }
  // Gives a null Json unless exactly one answer came, so comparing with Json() is how a test
  // states that the page heard nothing. The arguments are taken by value, so adding the callback
  // does not touch the caller's object.
  Json call(std::string_view name, Json arguments) {
    arguments["callback"] = "cb";
    std::string text = arguments.dump();
    test::callScript(*window, name, {Argument::text(text)});
    auto found = answers();
    return found.size() == 1 ? found[0] : Json();
  }
  void answerPanels(std::optional<Paths> paths) {
    // The paths are captured by copy because the function outlives this call. It answers each
    // later panel until it is replaced; nullopt plays a cancelled panel.
    fixture.platform.headlessFilePanels.answer = [paths](HeadlessFilePanel&) { return paths; };
  }
  // Needs at least one panel to have been made, since back() on an empty list is undefined.
  HeadlessFilePanel& lastPanel() { return *fixture.platform.headlessFilePanels.made.back(); }
  bool drop(const Paths& items) { return window->dragDropViewFileList(items, *fixture.webView); }
  std::string at(const char* relative) const { return (root / relative).string(); }
  std::vector<std::string>& recent() { return fixture.platform.headlessRecentDocuments.uris; }
  std::vector<platform::headless::HeadlessAlertService::Shown>& alerts() {
    return fixture.platform.headlessAlerts().shown;
  }

  test::BridgeFixture fixture;
  // Declared after fixture, since members are initialised in order of declaration and the context
  // is built from the fixture's shell and web view.
  std::shared_ptr<Window> window =
      std::make_shared<Window>(bridge::BridgeObjectContext{fixture.shell, fixture.webView});
  test::TemporaryFolder tree;
  // Has to follow tree, from which it is initialised. The canonical form matters because granted
  // paths come back with links resolved; a temporary folder reached through a link would otherwise
  // not match the expected paths.
  fs::path root = fs::canonical(tree.path());
};

TEST(FileDescription, NamesSplitAtTheLastDotUnlessItIsTheFirstCharacter) {
  struct Case {
    const char* path;
    const char* fileName;
    const char* withoutExtension;
    const char* extension;
    const char* parentDir;
  };
  // The dot of ".profile" is the first character, so the whole name is kept and the extension is
  // empty. "archive.tar.gz" loses only "gz", a trailing slash is ignored, and an item at the top
  // has "/" as its parent.
  const Case cases[] = {
      {"/home/u/.profile", ".profile", ".profile", "", "/home/u"},
      {"/home/u/archive.tar.gz", "archive.tar.gz", "archive.tar", "gz", "/home/u"},
      {"/home/u/README", "README", "README", "", "/home/u"},
      {"/home/u/album.png/", "album.png", "album", "png", "/home/u"},
      {"/top.txt", "top.txt", "top", "txt", "/"},
  };
  for (const Case& each : cases) {
    FileNameParts parts = namePartsOf(each.path);
    EXPECT_EQ(parts.fileName, each.fileName) << each.path;
    EXPECT_EQ(parts.fileNameWithoutExtension, each.withoutExtension) << each.path;
    EXPECT_EQ(parts.extension, each.extension) << each.path;
    EXPECT_EQ(parts.parentDir, each.parentDir) << each.path;
  }
}

TEST(FileDescription, UrlsArePercentEncodedAndAFolderEndsInASlash) {
  // The "#" and "%" have to be encoded, or the URL would gain a fragment or a false escape. The
  // decoding check below brings this same URL back to its path.
  EXPECT_EQ(fileUrlOf("/tmp/a b#1%.txt", false), "file:///tmp/a%20b%231%25.txt");
  // Encoding works on the UTF-8 bytes, so one accented letter becomes two escapes, %C3%A9.
  EXPECT_EQ(fileUrlOf("/tmp/\xc3\xa9t\xc3\xa9?", false), "file:///tmp/%C3%A9t%C3%A9%3F");
  EXPECT_EQ(fileUrlOf("/tmp/dir", true), "file:///tmp/dir/");
  EXPECT_EQ(pathOfFileUrl("file:///tmp/a%20b%231%25.txt"), "/tmp/a b#1%.txt");
  EXPECT_EQ(pathOfFileUrl("https://example.org/a"), std::nullopt);
  // An encoded zero byte is refused, because a file path cannot contain one.
  EXPECT_EQ(pathOfFileUrl("file:///tmp/a%00.txt"), std::nullopt);
}

TEST_F(PanelsAndDrops, SizeTextsGoInStepsOfAThousandFromATenthOfAKilobyte) {
  // The text starts at 0.1KB even for an empty file. 1500 / 1000 gives 1.5KB; exactly 1000000
  // bytes still reads 1000.0KB, and one byte more moves to megabytes.
  const std::pair<std::uintmax_t, const char*> sizes[] = {
      {0, "0.1KB"}, {1500, "1.5KB"}, {1000000, "1000.0KB"}, {1000001, "1.0MB"}};
  for (const auto& [size, text] : sizes) {
    fs::path file = root / ("size" + std::to_string(size));
    std::ofstream{file};
    // Sets the length without writing that much content.
    fs::resize_file(file, size);
    Json record = fileDescriptionRecord(file.string(), ParentDir::Include, nullptr);
    EXPECT_EQ(record["fileSize"], size);
    EXPECT_EQ(record["fileSizeStr"], text) << size;
    // Twelve fields with the parent folder included; the openFile test below counts eleven where
    // it is left out.
    EXPECT_EQ(record.size(), 12u);
  }
  EXPECT_THROW(fileDescriptionRecord(at("missing"), ParentDir::Omit, nullptr), std::runtime_error);
}

// With no options the panel offers single files only. The parent folder stands beside the list,
// not inside the record, and the opened file also enters the recent documents.
TEST_F(PanelsAndDrops, OpenFileWithOnlyACallbackAnswersAListOfOneWithItsParentFolder) {
  answerPanels(Paths{at("plain.txt")});
  Json result = call("openFile", Json::object());
  const platform::FilePanelSettings& settings = lastPanel().settings();
  EXPECT_EQ(lastPanel().kind(), FilePanel::Kind::Open);
  EXPECT_TRUE(settings.canChooseFiles);
  // Joined into one check, so any single flag that is on fails it.
  EXPECT_FALSE(settings.canChooseDirectories || settings.allowsMultipleSelection ||
               settings.canCreateDirectories || settings.allowsOtherFileTypes);
  EXPECT_FALSE(settings.formatChooser);
  EXPECT_EQ(result["success"], true);
  EXPECT_EQ(result["filesCount"], 1);
  EXPECT_EQ(result["parentDir"], root.string());
  ASSERT_EQ(result["filesArray"].size(), 1u);
  const Json& record = result["filesArray"][0];
  EXPECT_EQ(record["filePath"], at("plain.txt"));
  EXPECT_EQ(record["fileUrl"], "file://" + at("plain.txt"));
  EXPECT_EQ(record["fileSizeStr"], "0.1KB");
  EXPECT_EQ(record["isReadable"], true);
  EXPECT_FALSE(record.contains("parentDir"));
  EXPECT_EQ(record.size(), 11u);
  EXPECT_EQ(recent(), Paths{"file://" + at("plain.txt")});
}

// The flat form puts the record's fields next to success. With two items chosen the list form
// comes back although compatible is still set.
TEST_F(PanelsAndDrops, CompatibleAnswersTheFlatRecordOnlyForASingleSelection) {
  answerPanels(Paths{at("c.jpg")});
  Json flat = call("openFile", {{"compatible", true}});
  EXPECT_EQ(flat["success"], true);
  EXPECT_EQ(flat["filePath"], at("c.jpg"));
  EXPECT_EQ(flat["parentDir"], root.string());
  EXPECT_FALSE(flat.contains("filesArray") || flat.contains("filesCount"));
  // The twelve fields of a record with its parent folder, plus success.
  EXPECT_EQ(flat.size(), 13u);

  answerPanels(Paths{at("folder"), at("c.jpg")});
  // canChooseDir is given as the number 1 and counts as true.
  Json list =
      call("openFile", {{"compatible", true}, {"allowMulSelection", true}, {"canChooseDir", 1}});
  EXPECT_TRUE(lastPanel().settings().allowsMultipleSelection);
  EXPECT_TRUE(lastPanel().settings().canChooseDirectories);
  EXPECT_EQ(list["filesCount"], 2);
  EXPECT_EQ(list["filesArray"][0]["fileUrl"], "file://" + at("folder") + "/");
  EXPECT_EQ(list["filesArray"][1]["fileName"], "c.jpg");
}

// Both kinds of panel answer with success alone; there is no error text for a cancel.
TEST_F(PanelsAndDrops, ACancelledPanelAnswersOnlySuccessFalse) {
  answerPanels(std::nullopt);
  EXPECT_EQ(call("openFile", {{"types", {"png"}}}), (Json{{"success", false}}));
  EXPECT_EQ(call("saveFile", {{"types", {"png"}}}), (Json{{"success", false}}));
}

// Failures on both sides of the panel: types given as text stops the call before a panel is made,
// while a chosen file that does not exist fails only afterwards, when it is described. Neither
// reaches the callback.
TEST_F(PanelsAndDrops, AFailureIsLoggedAndAnswersNothing) {
  log::SystemLogCapture log;
  answerPanels(Paths{at("plain.txt")});
  EXPECT_EQ(call("openFile", {{"types", "png"}}), Json());
  EXPECT_TRUE(log.contains("-[Window openFile:] [Line "));
  EXPECT_TRUE(fixture.platform.headlessFilePanels.made.empty());
  answerPanels(Paths{at("missing.txt")});
  EXPECT_EQ(call("openFile", Json::object()), Json());
  EXPECT_TRUE(log.contains("-[Window openFile:] [Line "));
}

TEST_F(PanelsAndDrops, TheFormatChooserNarrowsThePanelToThePickedType) {
  std::vector<Paths> allowedWhileShown;
  // Runs while the panel is open and samples the allowed types three times: at the start, after
  // picking entry 1, and after the indexes 5 and -1. The last two lie outside the list and change
  // nothing, so jpg stays. The later calls in this test run it again, which is why the samples are
  // compared before them.
  fixture.platform.headlessFilePanels.answer =
      [&](HeadlessFilePanel& panel) -> std::optional<Paths> {
    allowedWhileShown.push_back(panel.settings().allowedFileTypes);
    panel.pickFormat(1);
    allowedWhileShown.push_back(panel.settings().allowedFileTypes);
    panel.pickFormat(5);
    panel.pickFormat(-1);
    allowedWhileShown.push_back(panel.settings().allowedFileTypes);
    return Paths{at("c.jpg")};
  };
  call("openFile", {{"types", {"png", "jpg"}},
                    {"enableFileFormatCombox", true},
                    {"typesDescript", {"PNG", "JPEG", "GIF"}}});
  const platform::FilePanelSettings& settings = lastPanel().settings();
  ASSERT_TRUE(settings.formatChooser);
  EXPECT_EQ(settings.formatChooser->label, "File Format:");
  // The descriptions are shown as given, even though there are three of them for two types.
  EXPECT_EQ(settings.formatChooser->entries, (Paths{"PNG", "JPEG", "GIF"}));
  EXPECT_EQ(allowedWhileShown, (std::vector<Paths>{{"png", "jpg"}, {"jpg"}, {"jpg"}}));
  // Picking a format narrows the panel only; the window still holds the full list.
  EXPECT_EQ(window->curSaveOpenTypes(), (Paths{"png", "jpg"}));
  EXPECT_NE(window->curSaveOpenPanel(), nullptr);

  // Without descriptions the chooser is there but has no entries. Without types, as in the next
  // call, there is no chooser at all, even with the option on.
  call("openFile", {{"types", {"png"}}, {"enableFileFormatCombox", true}});
  EXPECT_EQ(lastPanel().settings().formatChooser->entries, Paths{});
  call("openFile", {{"enableFileFormatCombox", true}, {"label", "Kind:"}});
  EXPECT_FALSE(lastPanel().settings().formatChooser);
}

// Saving has other defaults than opening: a name is filled in, folders can be created, and the
// format chooser appears without being asked for.
TEST_F(PanelsAndDrops, SaveFileDefaultsNameTheTypesAndReplaceAFileButNeverAFolder) {
  answerPanels(Paths{at("plain.txt")});
  Json saved = call("saveFile", {{"types", {"txt"}}});
  const platform::FilePanelSettings& settings = lastPanel().settings();
  EXPECT_EQ(lastPanel().kind(), FilePanel::Kind::Save);
  EXPECT_EQ(settings.nameFieldStringValue, "Undefined");
  EXPECT_TRUE(settings.extensionHidden);
  EXPECT_TRUE(settings.canCreateDirectories);
  EXPECT_FALSE(settings.canSelectHiddenExtension);  // the format chooser turns it off
  // Here a missing description is made up from the type, whereas openFile leaves the entries
  // empty.
  EXPECT_EQ(settings.formatChooser->entries, Paths{"txt file(.txt)"});
  EXPECT_EQ(settings.allowedFileTypes, Paths{"txt"});
  const Json expected{{"success", true},
                      {"filePath", at("plain.txt")},
                      {"fileUrl", "file://" + at("plain.txt")},
                      {"fileName", "plain.txt"},
                      {"fileNameWithoutExtension", "plain"},
                      {"extension", "txt"}};
  // The equal size together with the loop below makes this an exact match, while each differing
  // key is still reported by name.
  EXPECT_EQ(saved.size(), expected.size());
  for (const auto& [key, value] : expected.items()) EXPECT_EQ(saved[key], value) << key;
  // The existing file is already gone when the page gets its answer. The page has to write the new
  // one.
  EXPECT_FALSE(fs::exists(root / "plain.txt"));

  // A folder at the chosen path also answers success, but it must still be there afterwards.
  answerPanels(Paths{at("folder")});
  EXPECT_EQ(call("saveFile", {{"enableFileFormatCombox", false}, {"types", {"txt"}}})["success"],
            true);
  EXPECT_FALSE(lastPanel().settings().formatChooser);
  EXPECT_TRUE(fs::is_directory(root / "folder"));
}

TEST_F(PanelsAndDrops, CurSaveOpenTypesKeepsAListGivenAsJsonText) {
  test::callScript(*window, "setCurSaveOpenTypes_", {Argument::text(R"(["png","gif"])")});
  EXPECT_EQ(window->curSaveOpenTypes(), (Paths{"png", "gif"}));
  // No value clears the list to nullopt, which is different from an empty list.
  test::callScript(*window, "setCurSaveOpenTypes_", {Argument::none()});
  EXPECT_EQ(window->curSaveOpenTypes(), std::nullopt);
}

TEST_F(PanelsAndDrops, RecentDocumentsAreAddedOnceAndOnlyWhenTheItemExists) {
  auto add = [&](Json arguments) {
    test::callScript(*window, "addRecentDocument", {Argument::text(arguments.dump())});
  };
  add({{"url", at("plain.txt")}, {"mustWritable", true}});
  // The same request again, which must not make a second entry.
  add({{"url", at("plain.txt")}, {"mustWritable", true}});
  // Neither a missing file nor an empty url is added.
  add({{"url", at("missing.txt")}});
  add({{"url", ""}});
  add({{"url", at("folder")}});
  // The newest entry comes first, so the folder stands before the file.
  EXPECT_EQ(recent(), (Paths{"file://" + at("folder") + "/", "file://" + at("plain.txt")}));
  EXPECT_TRUE(fixture.platform.headlessFilePanels.made.empty());
  // Two spellings of one path are two entries.
  add({{"url", root.string() + "//plain.txt"}});
  EXPECT_EQ(recent().size(), 3u);

  test::callScript(*window, "clearAllRecentDocuments");
  EXPECT_TRUE(recent().empty());
  // Duplicates are judged against the current list, so a cleared document can be added again.
  add({{"url", at("plain.txt")}});
  EXPECT_EQ(recent().size(), 1u);
  EXPECT_EQ(test::callScript(*window, "maxRecentDocumentCount").number(), 10);
}

TEST_F(PanelsAndDrops, DroppedItemsReachTheDropCallbackWithoutParentDir) {
  // The missing item is skipped without an alert: three go in, two are counted, and the drop is
  // still accepted.
  EXPECT_TRUE(drop({at("plain.txt"), at("folder"), at("missing")}));
  auto found = answers("app.dragDropJSCallback");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["success"], true);
  EXPECT_EQ(found[0]["filesCount"], 2);
  EXPECT_FALSE(found[0].contains("parentDir"));
  // Records keep the order of the dropped items, so the folder is at index 1.
  const Json& folder = found[0]["filesArray"][1];
  EXPECT_EQ(folder["filePath"], at("folder"));
  EXPECT_FALSE(folder.contains("parentDir"));
  EXPECT_GT(folder["fileSize"].get<std::uint64_t>(), 0u);
  EXPECT_TRUE(alerts().empty());
  EXPECT_EQ(recent().size(), 2u);
}

TEST_F(PanelsAndDrops, EveryItemHandedToThePageIsGrantedToItsViewWithLinksResolved) {
  Paths& granted = fixture.webView->granted;
  fs::create_symlink(root / "a.png", root / "link.png");
  answerPanels(Paths{at("link.png"), at("c.jpg")});
  call("openFile", {{"allowMulSelection", true}});
  // A link grants its target first and then itself. c.jpg is no link and appears once.
  EXPECT_EQ(granted, (Paths{at("a.png"), at("link.png"), at("c.jpg")}));

  granted.clear();
  // The trailing slash of the chosen folder is gone from the granted path.
  answerPanels(Paths{at("folder") + "/"});
  call("openFile", {{"canChooseDir", true}, {"compatible", true}});
  EXPECT_EQ(granted, Paths{at("folder")}) << "the folder itself, not what it holds";

  granted.clear();
  answerPanels(Paths{at("new.txt")});
  EXPECT_EQ(call("saveFile", Json::object())["success"], true);
  EXPECT_EQ(granted, Paths{at("new.txt")}) << "a path to save at, not there yet";

  // Nothing reaches the page, so nothing is granted.
  granted.clear();
  answerPanels(std::nullopt);
  call("openFile", Json::object());
  // One missing file fails the whole openFile call, so plain.txt is not granted either. The drop
  // further down skips the missing item and grants the rest.
  answerPanels(Paths{at("plain.txt"), at("missing.txt")});
  call("openFile", {{"allowMulSelection", true}});
  EXPECT_FALSE(drop({at("missing")}));
  EXPECT_EQ(granted, Paths{});

  EXPECT_TRUE(drop({at("plain.txt"), at("missing")}));
  EXPECT_EQ(granted, Paths{at("plain.txt")});
  test::callScript(*window, "setDragDropCallback", {Argument::text(R"({"callback":""})")});
  drop({at("c.jpg")});
  // The list was not cleared since the previous drop, so an unchanged list means c.jpg was not
  // added.
  EXPECT_EQ(granted, Paths{at("plain.txt")}) << "no callback takes the records";
}

// Calls the handler as a script with a plain path and no view. The record is answered as for a
// real drop, but the view gains no access to the path.
TEST_F(PanelsAndDrops, APathThePageHandsToTheDropHandlerItselfIsAnsweredButNeverGranted) {
  test::callScript(*window, "dragDropViewFileList_withView_",
                   {Argument::text(at("plain.txt")), Argument::none()});
  auto found = answers("app.dragDropJSCallback");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["filesArray"][0]["filePath"], at("plain.txt"));
  EXPECT_EQ(fixture.webView->granted, Paths{})
      << "the page named it, the user did not hand it over";
}

// Folders are filtered by their extension just like files. Of the four items, a.png and the folder
// album.png pass; b.PNG fails on case and photos has no extension.
TEST_F(PanelsAndDrops, TheTypeFilterComparesExtensionsExactlyForFilesAndFolders) {
  test::callScript(*window, "setDragDropAllowFileTypes",
                   {Argument::text(R"({"fileTypes":["png"]})")});
  test::callScript(*window, "setDragDropCallback", {Argument::text(R"({"callback":"dropped"})")});
  EXPECT_TRUE(drop({at("a.png"), at("b.PNG"), at("photos"), at("album.png")}));
  auto found = answers("dropped");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["filesCount"], 2);
  EXPECT_EQ(found[0]["filesArray"][0]["fileName"], "a.png");
  EXPECT_EQ(found[0]["filesArray"][1]["fileName"], "album.png");
  // Nothing is left after the filter, so the drop is refused and the user sees an alert.
  EXPECT_FALSE(drop({at("b.PNG")}));
  // Exactly one alert also proves that the partly accepted drop above raised none.
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0].alert.message, "Prompt");
  EXPECT_EQ(alerts()[0].alert.informativeText, "Dragging content, the system does not accept");
  EXPECT_EQ(alerts()[0].webView, fixture.webView.get());
}

TEST_F(PanelsAndDrops, ARefusedDropTellsTheUserWhyInAnAlert) {
  struct Case {
    const char* settings;
    const char* types;
    const char* message;
  };
  // With files switched off, the wording depends on the type list: an empty list gives the text
  // about files, while "*" gives the general one.
  const Case cases[] = {
      {R"({"enableFile":false})", R"({"fileTypes":[]})", "Does not support drag and drop files"},
      {R"({"enableFile":false})", R"({"fileTypes":["*"]})",
       "Dragging content, the system does not accept"},
  };
  for (const Case& each : cases) {
    test::callScript(*window, "setDragDropAllowFile", {Argument::text(each.settings)});
    test::callScript(*window, "setDragDropAllowFileTypes", {Argument::text(each.types)});
    alerts().clear();
    EXPECT_FALSE(drop({at("plain.txt")}));
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].alert.informativeText, each.message);
  }
  // Files are still switched off from the loop, so now both kinds are refused and the text names
  // both.
  test::callScript(*window, "setDragDropAllowDirectory",
                   {Argument::text(R"({"enableDir":false})")});
  alerts().clear();
  EXPECT_FALSE(drop({at("folder"), "https://example.org/"}));
  EXPECT_EQ(alerts().at(0).alert.informativeText,
            "Does not support drag and drop files or directories");
  // Covers all the refused drops of this test: none of them reached the page.
  EXPECT_TRUE(answers("app.dragDropJSCallback").empty());
}

// The three calls lack the key, give text where a list is needed, and are not JSON at all. Each
// setting keeps the default checked below.
TEST_F(PanelsAndDrops, SettersWithoutTheirKeyOrWithABadValueChangeNothing) {
  log::SystemLogCapture log;
  test::callScript(*window, "setDragDropAllowFile", {Argument::text("{}")});
  test::callScript(*window, "setDragDropAllowFileTypes",
                   {Argument::text(R"({"fileTypes":"png"})")});
  test::callScript(*window, "setDragDropCallback", {Argument::text("not json")});
  EXPECT_TRUE(window->allowDragDropFile());
  EXPECT_EQ(window->dragDropAllowFileTypes(), Paths{"*"});
  EXPECT_EQ(window->dragDropJSCallback(), "app.dragDropJSCallback");
  // The logged name has an underscore after "set", unlike the name the script calls.
  EXPECT_TRUE(log.contains("-[Window set_DragDropAllowFileTypes:] [Line "));
  // An empty drop is turned down silently, unlike a refused one, which alerts.
  EXPECT_FALSE(drop({}));
  EXPECT_TRUE(alerts().empty());
}

}  // namespace
}  // namespace tavrin::window
