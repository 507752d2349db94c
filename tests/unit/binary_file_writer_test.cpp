// The file writer's stream writers on real files: bytes, Base64 and text, with the cut at the
// offset, appending and replacing, new files' mode, the answers, and the alert for a file that
// cannot be created.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/log.h"
#include "tests/unit/writer_fixture.h"

namespace tavrin::writer {
namespace {

using test::readFile;
using test::writeFile;
using test::WriterFixture;

const std::string kNothingWritten(BinaryFileWriter::kNothingWritten);

// The tests compare complete answers, so a key too many, such as an error beside a success, fails
// as well as a wrong value.
Json succeeded(const std::string& path, std::uint64_t written) {
  return {{"success", true}, {"filePath", path}, {"bytesWritten", written}};
}
Json nothingWritten() { return {{"success", false}, {"error", kNothingWritten}}; }

struct ByteCase {
  const char* name;
  // None means that no file exists before the call, which differs from an existing empty file.
  std::optional<std::string> existing;
  Json argument;
  std::string expected;
  std::optional<std::uint64_t> written;  // none: the zero-bytes answer
};

// Unless dataAppend is false, an existing file is first brought to the length given by offset, and
// the bytes follow. Offset 4 keeps 0123 of ten bytes and ABC makes it 0123ABC; offset 5 on ab adds
// three zero bytes before the A. A missing file starts at 0, so offset 7 leaves no gap.
TEST(ByteWriter, WritesCutsAndAppendsAsTheArgumentsSay) {
  using namespace std::string_literals;
  // Numbers lose their fraction toward zero and then give their low eight bits: -1.5 becomes -1
  // and so 0xff, 2e1 becomes 20 and so 0x14, and 256 becomes 0. Integers too long for 64 bits give
  // 0xff. The s suffix keeps expected texts with zero bytes in them whole.
  const ByteCase cases[] = {
      {"a new file gets H and i", {}, {{"data", {72, 105}}}, "Hi", 2},
      {"each element gives its low eight bits", {}, {{"data", {256, -1, 65}}}, "\x00\xff\x41"s, 3},
      {"a ten-byte file keeps four bytes and gets three more",
       "0123456789",
       {{"offset", 4}, {"dataAppend", true}, {"data", {65, 66, 67}}},
       "0123ABC",
       3},
      {"a two-byte file is lengthened with zeros up to the offset",
       "ab",
       {{"offset", 5}, {"data", {65}}},
       "ab\0\0\0A"s,
       1},
      {"dataAppend false replaces the content whatever the offset",
       "0123456789",
       {{"offset", 4}, {"dataAppend", false}, {"data", {65}}},
       "A",
       1},
      {"a missing file gets the bytes at its start whatever the offset",
       {},
       {{"offset", 7}, {"data", {65, 66}}},
       "AB",
       2},
      {"numbers are cut toward zero; texts and truth values are read as numbers",
       {},
       {{"data", Json::parse(R"([1.9, -1.5, 2e1, "7", true, -0])")}},
       "\x01\xff\x14\x07\x01\x00"s,
       6},
      {"fractions, exponents and long integers on their own",
       {},
       {{"data",
         Json::parse("[1.9, -1.5, 2e1, 1E2, 99999999999999999999, 300000000000000000001]")}},
       "\x01\xff\x14\x64\xff\xff"s,
       6},
      {"an empty array writes nothing and leaves the file cut",
       "0123456789",
       {{"offset", 3}, {"data", Json::array()}},
       "012",
       {}},
      {"no data writes nothing", "0123", {{"offset", 4}}, "0123", {}},
      {"dataAppend is read by the conversion table",
       "0123",
       {{"offset", 2}, {"dataAppend", "NO"}, {"data", {65}}},
       "A",
       1},
  };
  for (const ByteCase& each : cases) {
    SCOPED_TRACE(each.name);
    WriterFixture fixture;
    std::string path = fixture.path("out.bin");
    if (each.existing) writeFile(path, *each.existing);
    Json argument = each.argument;
    argument["filePath"] = path;
    argument["callback"] = "cb";
    fixture.call("writeBinaryArray", argument);
    EXPECT_TRUE(fixture.base.webView->evaluated.empty()) << "the answer comes after the call";
    Json answer = fixture.answer();
    EXPECT_EQ(readFile(path), each.expected);
    EXPECT_EQ(answer, each.written ? succeeded(path, *each.written) : nothingWritten());
  }
}

// A valid first element, as in [1, null], is not written either: the bytes are formed completely
// before the first one goes to the file. The callback is still answered, with the same answer as
// for zero bytes.
TEST(ByteWriter, AnElementThatIsNoNumberFailsTheWriteAndIsLogged) {
  for (const char* data : {"[1, null]", "[1, [2]]", "\"abc\"", "{\"a\": 1}", "null"}) {
    SCOPED_TRACE(data);
    WriterFixture fixture;
    log::SystemLogCapture log;
    std::string path = fixture.path("out.bin");
    fixture.call("writeBinaryArray",
                 R"({"callback":"cb","filePath":")" + path + R"(","data":)" + data + "}");
    EXPECT_EQ(fixture.answer(), nothingWritten());
    EXPECT_TRUE(log.contains("Caught Exception: "));
    EXPECT_EQ(readFile(path), "") << "the file was created before the bytes were formed";
  }
}

TEST(ByteWriter, ANewFileIsOnlyTheOwnersToReadAndWrite) {
  WriterFixture fixture;
  // A umask of 022 by itself would let a file be readable by others, 0644 for instance, so 0600
  // has to come from the writer. The umask belongs to the whole process and is put back right
  // after the call.
  mode_t previous = ::umask(022);
  std::string path = fixture.path("new.bin");
  fixture.call("writeBinaryArray", Json{{"filePath", path}, {"data", {1}}, {"callback", "cb"}});
  ::umask(previous);
  struct stat status;
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  // The mask 07777 leaves out the file type bits of st_mode.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(fixture.answer(), succeeded(path, 1));
}

// The system resolves sub/.. step by step, so the first call fails while sub does not exist,
// though the target itself lies outside it. The same call succeeds once the folder is there. The
// answer gives the absolute path with sub/.. still in it.
TEST(ByteWriter, ARelativePathIsTakenFromTheCurrentFolder) {
  WriterFixture fixture;
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(fixture.folder);
  fixture.call("writeBinaryArray",
               Json{{"filePath", "sub/../rel.bin/"}, {"data", {7}}, {"callback", "cb"}});
  std::filesystem::create_directories(fixture.folder / "sub");
  fixture.call("writeBinaryArray",
               Json{{"filePath", "sub/../rel.bin/"}, {"data", {7}}, {"callback", "cb"}});
  // The current folder is shared by the process, and the ASSERT below can leave the test early, so
  // it is put back first.
  std::filesystem::current_path(previous);
  std::vector<Json> answers = fixture.answers();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], Json({{"success", false}})) << "the missing folder sub cannot be passed";
  std::string absolute = fixture.path("sub/../rel.bin");
  EXPECT_EQ(answers[1], succeeded(absolute, 1)) << "trailing slash dropped, nothing else changed";
  EXPECT_EQ(readFile(fixture.path("rel.bin")), "\x07");
}

// 65 is the letter A and "Qg==" decodes to B, so the three files read one after the other give
// ABC.
TEST(StreamWriters, WithoutACallbackTheFileIsWrittenAndNothingReported) {
  WriterFixture fixture;
  fixture.call("writeBinaryArray", Json{{"filePath", fixture.path("a")}, {"data", {65}}});
  fixture.call("base64ToFile", Json{{"filePath", fixture.path("b")}, {"base64String", "Qg=="}});
  fixture.call("writeTextToFile", Json{{"filePath", fixture.path("c")}, {"text", "C"}});
  EXPECT_TRUE(fixture.answers().empty());
  EXPECT_EQ(readFile(fixture.path("a")) + readFile(fixture.path("b")) + readFile(fixture.path("c")),
            "ABC");
}

// A missing path and an empty one give the same error. The checks come before the file is changed,
// so a negative offset costs an existing file nothing.
TEST(StreamWriters, RefuseWhatTheyCannotUse) {
  WriterFixture fixture;
  writeFile(fixture.path("kept"), "0123");
  struct Case {
    const char* operation;
    Json argument;
    Json answer;
  };
  const Case cases[] = {
      {"writeBinaryArray", {{"data", {1}}}, {{"success", false}, {"error", "invalid filePath"}}},
      {"writeBinaryArray",
       {{"filePath", ""}, {"data", {1}}},
       {{"success", false}, {"error", "invalid filePath"}}},
      {"base64ToFile",
       {{"base64String", "QQ=="}},
       {{"success", false}, {"error", "invalid filePath"}}},
      {"writeTextToFile", {{"text", "x"}}, {{"success", false}, {"error", "invalid filePath"}}},
      {"writeBinaryArray",
       {{"filePath", fixture.path("kept")}, {"offset", -1}, {"data", {1}}},
       {{"success", false}, {"error", "invalid offset"}}},
      {"writeTextToFile",
       {{"filePath", fixture.path("kept")}, {"offset", -4}, {"text", "x"}},
       {{"success", false}, {"error", "invalid offset"}}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.argument.dump());
    Json argument = each.argument;
    argument["callback"] = "cb";
    fixture.call(each.operation, argument);
    EXPECT_EQ(fixture.answer(), each.answer);
  }
  EXPECT_EQ(readFile(fixture.path("kept")), "0123") << "a negative offset leaves the file alone";
}

// A key of the wrong type is a failure of the call itself: the log gets the method's name and the
// callback hears nothing. A missing filePath, in contrast, is answered with an error. An offset of
// null counts as a wrong type, not as absent. The file stays as it was, so reading the keys comes
// before the cut.
TEST(StreamWriters, AKeyOfAnUnusableTypeIsLoggedWithoutAnAnswer) {
  WriterFixture fixture;
  writeFile(fixture.path("kept"), "0123");
  struct Case {
    const char* operation;
    const char* fullName;
    Json argument;
  };
  const Case cases[] = {
      {"writeBinaryArray",
       "-[BinaryFileWriter writeBinaryArray:]",
       {{"filePath", 5}, {"data", {1}}}},
      {"writeBinaryArray",
       "-[BinaryFileWriter writeBinaryArray:]",
       {{"filePath", fixture.path("kept")}, {"offset", nullptr}}},
      {"base64ToFile",
       "-[BinaryFileWriter base64ToFile:]",
       {{"filePath", fixture.path("kept")}, {"base64String", 12}}},
      {"writeTextToFile",
       "-[BinaryFileWriter writeTextToFile:]",
       {{"filePath", fixture.path("kept")}, {"text", {1, 2}}}},
      {"base64ToImageFile",
       "-[BinaryFileWriter base64ToImageFile:]",
       {{"filePath", fixture.path("kept")}, {"imageType", false}}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.argument.dump());
    log::SystemLogCapture log;
    Json argument = each.argument;
    argument["callback"] = "cb";
    fixture.call(each.operation, argument);
    EXPECT_TRUE(fixture.answers().empty());
    EXPECT_TRUE(log.contains(std::string(each.fullName) + " [Line ")) << each.fullName;
  }
  EXPECT_EQ(readFile(fixture.path("kept")), "0123");
}

// The operations expect one text that holds JSON. They are called directly here because the
// argument itself is what is wrong.
TEST(StreamWriters, AnArgumentThatIsNotTextIsLogged) {
  WriterFixture fixture;
  log::SystemLogCapture log;
  bridge::Argument number = bridge::Argument::number(3);
  fixture.writer->writeBinaryArray(number);
  fixture.writer->base64ToFile(bridge::Argument::opaque());
  EXPECT_TRUE(log.contains("-[BinaryFileWriter writeBinaryArray:] [Line "));
  EXPECT_TRUE(log.contains("-[BinaryFileWriter base64ToFile:] [Line "));
  EXPECT_TRUE(fixture.answers().empty());
}

// No offset is given, which counts as 0, so with dataAppend true the old content is cut away
// completely too. It is longer than the six new bytes, so a leftover would show at the end. Line
// breaks in the Base64 text are skipped in decoding but kept in the echo.
TEST(Base64Writer, LeavesExactlyTheDecodedBytesAndEchoesTheText) {
  // Plain Base64 is echoed as it stands; a wrapped text goes through the JSON writer.
  for (const char* text : {"Zm9vYmFy", "Zm9v\r\nYmFy\n"}) {
    for (bool append : {false, true}) {
      SCOPED_TRACE(testing::Message() << text << " append " << append);
      WriterFixture fixture;
      std::string path = fixture.path("b64.bin");
      writeFile(path, "a much longer file than the decoded bytes");
      fixture.call("base64ToFile", Json{{"filePath", path},
                                        {"base64String", text},
                                        {"dataAppend", append},
                                        {"callback", "cb"}});
      EXPECT_EQ(readFile(path), "foobar");
      Json expected = succeeded(path, 6);
      expected["base64Code"] = text;
      EXPECT_EQ(fixture.answer(), expected);
    }
  }
}

// The texts are empty, hold a character outside the alphabet, are too short for a single byte, or
// have padding in the middle. A failed decoding still costs the file its old content.
TEST(Base64Writer, EmptyOrUndecodableTextWritesNothing) {
  for (const char* text : {"", "Zm9v*mFy", "Z", "Zm9=vYmFy"}) {
    SCOPED_TRACE(text);
    WriterFixture fixture;
    std::string path = fixture.path("b64.bin");
    writeFile(path, "old");
    fixture.call("base64ToFile",
                 Json{{"filePath", path}, {"base64String", text}, {"callback", "cb"}});
    EXPECT_EQ(fixture.answer(), nothingWritten());
    EXPECT_EQ(readFile(path), "") << "cut to nothing before the write";
  }
}

// Offsets and counts are in bytes, not letters. Offset 1 keeps 0xc3, the first half of the
// two-byte letter, and six bytes follow, so the file has seven bytes and is no longer valid UTF-8.
TEST(TextWriter, WritesUtf8AtTheOffset) {
  WriterFixture fixture;
  std::string path = fixture.path("text.txt");
  fixture.call("writeTextToFile",
               Json{{"filePath", path}, {"text", "\xc3\xa9"}, {"callback", "cb"}});
  EXPECT_EQ(fixture.answer(), succeeded(path, 2)) << "one letter, two bytes";
  fixture.call("writeTextToFile", Json{{"filePath", path},
                                       {"text", "\xe6\x97\xa5\xe6\x9c\xac"},
                                       {"offset", 1},
                                       {"callback", "cb"}});
  EXPECT_EQ(fixture.answer(), succeeded(path, 6));
  EXPECT_EQ(readFile(path), "\xc3\xe6\x97\xa5\xe6\x9c\xac") << "cut in the middle of the letter";
  fixture.call("writeTextToFile", Json{{"filePath", path}, {"text", ""}, {"callback", "cb"}});
  EXPECT_EQ(fixture.answer(), nothingWritten());
}

// A folder that even root cannot create a file in: its path runs through a regular file.
TEST(ErrorAlert, AFileThatCannotBeCreatedWaitsForContinueBeforeAnswering) {
  struct Case {
    const char* operation;
    Json argument;
  };
  const Case cases[] = {
      {"writeBinaryArray", {{"data", {1}}}},
      {"base64ToFile", {{"base64String", "QQ=="}}},
      {"writeTextToFile", {{"text", "x"}}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.operation);
    WriterFixture fixture;
    writeFile(fixture.path("plain"), "x");
    auto& alerts = fixture.base.platform.headlessAlerts();
    // Both variables start with values that the checks below reject, so the test fails if the
    // handler is never called.
    bool fieldWhileUp = false;
    size_t postedWhileUp = 1;
    // The handler runs while the alert is up, which is the moment to see that errorAlert() is set
    // and that the queue holds no answer yet.
    alerts.answer = [&](const platform::Alert&) {
      fieldWhileUp = fixture.writer->errorAlert() != nullptr;
      postedWhileUp = fixture.base.platform.queue().pendingCount();
      return 0;
    };
    Json argument = each.argument;
    argument["filePath"] = fixture.path("plain") + "/inside.bin";
    argument["callback"] = "cb";
    fixture.call(each.operation, argument);

    ASSERT_EQ(alerts.shown.size(), 1u);
    const platform::Alert& alert = alerts.shown[0].alert;
    EXPECT_EQ(alert.message, "Can't save file");
    // The path uses the regular file plain as a folder, which gives ENOTDIR; the alert shows the
    // system's text for that error.
    EXPECT_EQ(alert.informativeText, std::strerror(ENOTDIR));
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"Continue"});
    EXPECT_EQ(alerts.shown[0].webView, fixture.base.webView.get()) << "modal on the page's window";
    EXPECT_TRUE(fieldWhileUp);
    EXPECT_EQ(postedWhileUp, 0u) << "nothing is answered while the alert is up";
    EXPECT_EQ(fixture.writer->errorAlert(), nullptr);
    EXPECT_EQ(fixture.answer(), Json({{"success", false}})) << "no error key";
  }
}

// Opening a pipe for writing waits until a reader opens it, unless the open is non-blocking; then
// it fails with ENXIO. The test would hang if the writer waited.
TEST(ErrorAlert, ANamedPipeWithoutReaderFailsAtOnceInsteadOfWaiting) {
  WriterFixture fixture;
  ASSERT_EQ(::mkfifo(fixture.path("pipe").c_str(), 0600), 0);
  fixture.call("writeBinaryArray",
               Json{{"filePath", fixture.path("pipe")}, {"data", {1}}, {"callback", "cb"}});
  const auto& shown = fixture.base.platform.headlessAlerts().shown;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].alert.informativeText, std::strerror(ENXIO));
  EXPECT_EQ(fixture.answer(), Json({{"success", false}}));
}

// -1 is not the index of a button, yet the callback is still answered and the alert field is
// emptied, as after Continue with index 0.
TEST(ErrorAlert, DismissingItOtherwiseAlsoLetsTheOperationGoOn) {
  WriterFixture fixture;
  writeFile(fixture.path("plain"), "x");
  fixture.base.platform.headlessAlerts().answer = [](const platform::Alert&) { return -1; };
  fixture.call(
      "writeBinaryArray",
      Json{{"filePath", fixture.path("plain") + "/in"}, {"data", {1}}, {"callback", "cb"}});
  EXPECT_EQ(fixture.answer(), Json({{"success", false}}));
  EXPECT_EQ(fixture.writer->errorAlert(), nullptr);
}

// With a file-size limit the first write gets only part of the bytes in and the next one
// fails: the answer must not call that a success.
TEST(ByteWriter, AWriteThatStopsPartWayIsNoSuccess) {
  WriterFixture fixture;
  std::string path = fixture.path("limited.bin");
  Json data = Json::array();
  // Each element gives one byte whatever its value, so 3000 elements make 3000 bytes, three times
  // the limit set below.
  for (int i = 0; i < 3000; ++i) data.push_back(i);

  // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored,
  // write fails with EFBIG and the writer can answer.
  struct sigaction ignore = {}, previousAction;
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &previousAction);
  rlimit previousLimit;
  ::getrlimit(RLIMIT_FSIZE, &previousLimit);
  rlimit limit = previousLimit;
  // Just the soft limit is lowered, because a process may raise that again up to the hard limit
  // without special rights. Limit and signal are restored straight after the call, before other
  // code writes files.
  limit.rlim_cur = 1000;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  fixture.call("writeBinaryArray", Json{{"filePath", path}, {"data", data}, {"callback", "cb"}});
  ::setrlimit(RLIMIT_FSIZE, &previousLimit);
  ::sigaction(SIGXFSZ, &previousAction, nullptr);

  // The answer joins the failure and its error text with the count of what did get in, 1000 of
  // 3000 bytes.
  Json expected = nothingWritten();
  expected["bytesWritten"] = 1000;
  EXPECT_EQ(fixture.answer(), expected);
  EXPECT_EQ(std::filesystem::file_size(path), 1000u);
}

// The result is the length after the cut, so 0 also means that there was nothing to cut: no file,
// no path or a folder. A missing file is not created.
TEST(Cut, SetsTheLengthOfExistingFilesOnly) {
  WriterFixture fixture;
  std::string path = fixture.path("cut.bin");
  EXPECT_EQ(fixture.writer->truncateFile(path, 5), 0u) << "no file, no cut";
  EXPECT_FALSE(std::filesystem::exists(path));
  writeFile(path, "0123456789");
  EXPECT_EQ(fixture.writer->truncateFile(path, 3), 3u);
  EXPECT_EQ(readFile(path), "012");
  bridge::ScriptResult grown = fixture.call("truncateFile_atPosition_", std::string());
  EXPECT_EQ(grown.number(), 0) << "reached by its default script name; no path cuts nothing";
  EXPECT_EQ(fixture.writer->truncateFile(fixture.folder.string(), 3), 0u) << "a folder is no file";
}

TEST(WriterExposure, EveryOperationIsReachableAndNoField) {
  WriterFixture fixture;
  const bridge::BridgeClass& table = fixture.writer->bridgeClass();
  // Scripts call these names as they are spelt, so correcting a spelling breaks the callers. The
  // number of operations is compared with this list, so a new operation needs a line here.
  const char* names[] = {
      "writeBinaryArray",
      "base64ToFile",
      "writeTextToFile",
      "base64ToImageFile",
      "imageFileConvertToOthers",
      "getTextFromFile",
      "writeBinaryToFile_withArrayData_append_withCallback_",
      "conveteBase64StirngToFile_withBase64String_append_withCallback_",
      "writeTextToFile_withTextData_append_withCallback_",
      "truncateFile_atPosition_",
      "Base64StringToImageFile_withTargetImageType_withTargetPath_",
      "ImageConvertToImageFile_withTargetImageType_withTargetPath_",
      "saveImage_saveType_properties_toTargetPath_",
      "showErrorAlert_additionalInfo_",
      "errorAlertDidEnd_returnCode_contextInfo_",
  };
  for (const char* name : names) EXPECT_NE(table.callable(name), nullptr) << name;
  EXPECT_EQ(table.operations().size(), std::size(names));
  EXPECT_TRUE(table.fields().empty());
  EXPECT_TRUE(table.isSelectorExcludedFromWebScript("initWithWebView:"));
}

// These operations take their arguments one by one instead of as JSON, and run in sequence on one
// file. The first leaves it empty, "QUI=" adds AB, and C follows, which gives ABC. The number 1
// asks for appending.
TEST(WriterExposure, InnerOperationsCalledFromScript) {
  WriterFixture fixture;
  log::SystemLogCapture log;
  std::string path = fixture.path("inner.bin");
  const bridge::BridgeClass& table = fixture.writer->bridgeClass();
  auto invoke = [&](const char* name, std::vector<bridge::Argument> arguments) {
    return table.callable(name)->invoke(*fixture.writer, arguments);
  };
  // A script array arrives as an opaque value, which holds no byte values.
  invoke("writeBinaryToFile_withArrayData_append_withCallback_",
         {bridge::Argument::text(path), bridge::Argument::opaque(), bridge::Argument::number(1),
          bridge::Argument::text("cb")});
  EXPECT_EQ(fixture.answer(), nothingWritten());
  EXPECT_TRUE(log.contains("Caught Exception: "));
  invoke("conveteBase64StirngToFile_withBase64String_append_withCallback_",
         {bridge::Argument::text(path), bridge::Argument::text("QUI="), bridge::Argument::number(1),
          bridge::Argument::text("cb")});
  Json expected = succeeded(path, 2);
  expected["base64Code"] = "QUI=";
  EXPECT_EQ(fixture.answer(), expected);
  invoke("writeTextToFile_withTextData_append_withCallback_",
         {bridge::Argument::text(path), bridge::Argument::text("C"), bridge::Argument::number(1),
          bridge::Argument::text("cb")});
  EXPECT_EQ(fixture.answer(), succeeded(path, 1));
  EXPECT_EQ(readFile(path), "ABC") << "the inner writers cut nothing and append as told";

  // In a format string %@ is the placeholder for an object. Finding it unchanged in the alert
  // shows that the text is not used as a format.
  invoke("showErrorAlert_additionalInfo_",
         {bridge::Argument::text("Title"), bridge::Argument::text("%@ shown as it is")});
  const auto& shown = fixture.base.platform.headlessAlerts().shown;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].alert.message, "Title");
  EXPECT_EQ(shown[0].alert.informativeText, "%@ shown as it is");
  // An opaque value that is no image raises ScriptError to the caller, whereas the byte writer
  // above catches its failure and answers the callback.
  EXPECT_THROW(invoke("saveImage_saveType_properties_toTargetPath_",
                      {bridge::Argument::opaque(), bridge::Argument::number(4),
                       bridge::Argument::none(), bridge::Argument::text(path)}),
               bridge::ScriptError);
}

}  // namespace
}  // namespace tavrin::writer
