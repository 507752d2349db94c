/*
 * Turns an argument from the page into a file write, an image conversion or a text read, and
 * reports the outcome. Stream writes go from writingOperation, which reads the argument, through a
 * cut of the file to writeThroughStream, which opens, writes and closes it, and then to a script
 * callback. Pictures take another path: they are decoded, encoded again in the requested format
 * and handed to writeImageFile in one piece. The script variants near the end join the same
 * writers with their arguments already split. The alert on screen is shared between threads under
 * a mutex.
 */
#include "writer/binary_file_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <utility>

#include "bridge/callback_method.h"
#include "bridge/exposure_of.h"
#include "bridge/script_error.h"
#include "bridge/util_tool.h"
#include "bridge/value_conversion.h"
#include "platform/atomic_file.h"
#include "platform/log.h"
#include "platform/source_line.h"
#include "platform/whole_file.h"
#include "writer/base64.h"
#include "writer/file_url_path.h"
#include "writer/image_encoder.h"
#include "writer/plain_text.h"
#include "writer/text_encoding.h"
#include "writer/writer_arguments.h"

namespace tavrin::writer {

using bridge::answerThroughCallback;
using bridge::Argument;
using bridge::UtilTool;

namespace {
// The Foundation number for UTF-8, assumed by getTextFromFile when the argument names no encoding.
constexpr std::uint64_t kUtf8Encoding = 4;

// A missing key and a text that fileUrlPath cannot turn into a path both become "", so callers
// have a single case to refuse.
std::string normalizedPath(const Json& object, std::string_view key) {
  return fileUrlPath(bridge::textOr(object, key, "")).value_or("");
}

Append appendOf(bool append) { return append ? Append::Yes : Append::No; }

// The "base64String" of the argument, wherever the reader left it.
std::string_view base64Of(const WriterArguments& read, std::string& storage) {
  if (read.plainText) return *read.plainText;
  // The view returned from here on points into `storage`, so the caller must keep that string
  // alive for as long as it uses the view.
  storage = bridge::textOr(read.object, "base64String", "");
  return storage;
}

// What every writing operation reads first: its argument object, its "callback" and its
// "filePath" as a path.
struct WriteRequest {
  WriterArguments read;
  std::string callback;
  std::string path;
};

// The frame the writing operations share: reads the argument with `read`, hands the request to
// `body`, and logs a failure thrown on the way under `operation` (its full name) with the
// caller's source line; the callback is then not called.
template <typename Read, typename Body>
void writingOperation(std::string_view operation, Read read, Body body,
                      SourceLine caller = SourceLine::current()) {
  try {
    // The read runs inside the try, so an argument that cannot be read is logged like a failure in
    // the body.
    WriteRequest request{read()};
    request.callback = bridge::textOr(request.read.object, "callback", "");
    request.path = normalizedPath(request.read.object, "filePath");
    body(request);
  } catch (const std::exception& failure) {
    log::caughtFailure(operation, caller, failure.what());
  }
}
}  // namespace

BinaryFileWriter::BinaryFileWriter(bridge::BridgeObjectContext context)
    : context_(std::move(context)) {}

const bridge::BridgeClass& BinaryFileWriter::bridgeClass() const {
  using W = BinaryFileWriter;
  // Built on the first call and shared by all instances. The cast on writeTextToFile picks the
  // overload with one argument, since the bare name is ambiguous. Rows that point at script...
  // methods do so because the C++ writers take types such as ByteArray, Append or Picture in place
  // of the script's values.
  static const bridge::BridgeClass table =
      bridge::ExposureOf<W>("BinaryFileWriter")
          .operation("writeBinaryArray:", &W::writeBinaryArray, "writeBinaryArray")
          .operation("base64ToFile:", &W::base64ToFile, "base64ToFile")
          .operation(
              "writeTextToFile:", static_cast<void (W::*)(const Argument&)>(&W::writeTextToFile),
              "writeTextToFile")
          .operation("base64ToImageFile:", &W::base64ToImageFile, "base64ToImageFile")
          .operation("imageFileConvertToOthers:", &W::imageFileConvertToOthers,
                     "imageFileConvertToOthers")
          .operation("getTextFromFile:", &W::getTextFromFile, "getTextFromFile")
          .operation("writeBinaryToFile:withArrayData:append:withCallback:",
                     &W::scriptWriteBinaryToFile)
          .operation("conveteBase64StirngToFile:withBase64String:append:withCallback:",
                     &W::scriptConvertBase64ToFile)
          .operation("writeTextToFile:withTextData:append:withCallback:", &W::scriptWriteTextToFile)
          .operation("truncateFile:atPosition:", &W::truncateFile)
          .operation("Base64StringToImageFile:withTargetImageType:withTargetPath:",
                     &W::Base64StringToImageFile)
          .operation("ImageConvertToImageFile:withTargetImageType:withTargetPath:",
                     &W::scriptImageConvertToImageFile)
          .operation("saveImage:saveType:properties:toTargetPath:", &W::scriptSaveImage)
          .operation("showErrorAlert:additionalInfo:", &W::showErrorAlert)
          .operation("errorAlertDidEnd:returnCode:contextInfo:", &W::scriptErrorAlertDidEnd);
  return table;
}

// ---- The operations the page calls ----

void BinaryFileWriter::writeBinaryArray(const Argument& argument) {
  writingOperation(
      "-[BinaryFileWriter writeBinaryArray:]",
      [&] { return readWriterArguments(argument, "data", LargeValue::ByteArray); },
      [this](WriteRequest& request) {
        const Json& object = request.read.object;
        // Without an offset the file is cut to nothing even though dataAppend defaults to true.
        // With offset 4, a 10-byte file and 3 bytes to append, the file is cut to 4 bytes and ends
        // up 7 long.
        std::int64_t offset = bridge::integerOr(object, "offset", 0);
        Append append = appendOf(bridge::booleanOr(object, "dataAppend", true));
        ByteArray data;
        // Bytes the reader took straight from the text are moved in, not copied. Otherwise the
        // member is looked up in the parsed object, and data stays empty when there is none.
        if (request.read.bytes)
          data = ByteArray::ofBytes(std::move(*request.read.bytes));
        else if (const Json* json = UtilTool::member(object, "data"))
          data = ByteArray::ofJson(*json);
        // A negative offset is no file length; the file is left alone.
        if (offset < 0)
          return answer(request.callback, {{"success", false}, {"error", kInvalidOffset}});
        // The sign check has to come before this cast: -1 would become 18446744073709551615. The
        // cut has to come before the write, so that appended bytes land right behind the offset.
        truncateFile(request.path, static_cast<std::uint64_t>(offset));
        writeBinaryToFile(request.path, std::move(data), append, request.callback);
      });
}

void BinaryFileWriter::base64ToFile(const Argument& argument) {
  writingOperation(
      "-[BinaryFileWriter base64ToFile:]",
      [&] { return readWriterArguments(argument, "base64String", LargeValue::PlainText); },
      [&](WriteRequest& request) {
        // Declared outside the call to base64Of because the view may point into it, and that view
        // is used until the answer has been made.
        std::string storage;
        std::string_view base64 = base64Of(request.read, storage);
        Append append = appendOf(bridge::booleanOr(request.read.object, "dataAppend", false));
        // A Base64 text that stands in the argument as it is can be handed back from there.
        std::optional<bridge::EchoText> echo;
        // An empty callback gets no answer, so nothing is kept for it. Without an echo,
        // answerWithText makes one from the text itself when it needs one.
        if (request.read.plainText && !request.callback.empty())
          echo = bridge::EchoText::keep(argument, *request.read.plainText, request.callback);
        // Cut at 0 first: whatever dataAppend says, the file ends up holding the decoded bytes.
        truncateFile(request.path, 0);
        conveteBase64StirngToFile(request.path, base64, append, request.callback, std::move(echo));
      });
}

void BinaryFileWriter::writeTextToFile(const Argument& argument) {
  // The text is read as an ordinary JSON member here, so the request carries neither `bytes` nor
  // `plainText`.
  writingOperation(
      "-[BinaryFileWriter writeTextToFile:]",
      [&] { return WriterArguments{UtilTool::argumentObject(argument)}; },
      [this](WriteRequest& request) {
        Json& object = request.read.object;
        std::optional<std::string> text;
        // Without a "text" member the optional stays empty and is written as zero bytes. That ends
        // in the kNothingWritten answer, after the cut has been made.
        if (UtilTool::isContainKey("text", &object)) text = bridge::readText(object["text"]);
        std::int64_t offset = bridge::integerOr(object, "offset", 0);
        Append append = appendOf(bridge::booleanOr(object, "dataAppend", true));
        if (offset < 0)
          return answer(request.callback, {{"success", false}, {"error", kInvalidOffset}});
        truncateFile(request.path, static_cast<std::uint64_t>(offset));
        writeTextToFile(request.path, text, append, request.callback);
      });
}

void BinaryFileWriter::base64ToImageFile(const Argument& argument) {
  writingOperation(
      "-[BinaryFileWriter base64ToImageFile:]",
      [&] { return readWriterArguments(argument, "base64String", LargeValue::PlainText); },
      [this](WriteRequest& request) {
        std::string storage;
        std::string_view base64 = base64Of(request.read, storage);
        std::string imageType = bridge::textOr(request.read.object, "imageType", "");
        // No cut comes first, unlike in base64ToFile: the picture replaces the file as a whole,
        // and only once it has been decoded and encoded.
        bool success = Base64StringToImageFile(base64, imageType, request.path);
        // The path is reported on failure too, so the page must look at "success" and not at the
        // presence of "filePath".
        answer(request.callback, {{"success", success}, {"filePath", request.path}});
      });
}

void BinaryFileWriter::imageFileConvertToOthers(const Argument& argument) {
  constexpr const char* kOperation = "-[BinaryFileWriter imageFileConvertToOthers:]";
  answerThroughCallback(context_, kOperation, argument, [this](const Json& object) {
    std::string filePath = bridge::textOr(object, "filePath", "");
    std::string reported = fileUrlPath(filePath).value_or("");
    std::string source = bridge::textOr(object, "orgFilePath", "");
    std::string imageType = bridge::textOr(object, "imageType", "");
    // The files themselves are named as given; only the answer carries the absolute path.
    std::optional<Picture> picture;
    if (namesAFile(source)) picture = Picture::load(source);
    // A source that could not be loaded ends the condition early: nothing is encoded or written,
    // and the page still gets an answer with success false.
    bool success = picture && ImageConvertToImageFile(*picture, imageType, filePath);
    return Json{{"success", success}, {"filePath", reported}};
  });
}

// Returns its result directly instead of through a callback. An unusable path, an unreadable file,
// undecodable bytes and a caught exception all give "", so the caller cannot tell them apart.
std::string BinaryFileWriter::getTextFromFile(const Argument& argument) {
  try {
    Json object = UtilTool::argumentObject(argument);
    std::string path = normalizedPath(object, "filePath");
    std::uint64_t encoding = kUtf8Encoding;
    if (const Json* value = UtilTool::member(object, "NSStringEncoding"))
      encoding = bridge::readUnsigned(*value);
    if (path.empty()) return "";
    std::optional<std::string> bytes = platform::readWholeFile(path);
    if (!bytes) return "";
    return decodeText(*bytes, encoding).value_or("");
  } catch (const std::exception& failure) {
    log::caughtFailure("-[BinaryFileWriter getTextFromFile:]", SourceLine::current(),
                       failure.what());
    return "";
  }
}

// ---- The writers ----

void BinaryFileWriter::writeBinaryToFile(const std::string& path, ByteArray data, Append append,
                                         std::string_view callback) {
  // The bytes are formed only when writeThroughStream calls the lambda, once the file is open.
  // Capturing by reference avoids copying the array into the std::function, and is valid because
  // the call finishes before `data` goes away.
  answer(callback, writeThroughStream(path, append, [&data] { return data.takeBytes(); }));
}

void BinaryFileWriter::conveteBase64StirngToFile(const std::string& path, std::string_view base64,
                                                 Append append, std::string_view callback,
                                                 std::optional<bridge::EchoText> echo) {
  // Undecodable Base64 becomes an empty text. Zero bytes never count as success, so it is answered
  // with kNothingWritten.
  Json result =
      writeThroughStream(path, append, [base64] { return decodeBase64(base64).value_or(""); });
  // Only a successful write hands the Base64 back under "base64Code"; a failure is answered
  // without it.
  if (result["success"] == true)
    return answerWithText(callback, result, "base64Code", base64, std::move(echo));
  answer(callback, result);
}

void BinaryFileWriter::writeTextToFile(const std::string& path,
                                       std::optional<std::string_view> text, Append append,
                                       std::string_view callback) {
  // Texts arrive as UTF-8 already; their bytes are the encoding.
  answer(callback, writeThroughStream(
                       path, append, [text] { return text ? std::string(*text) : std::string(); }));
}

std::uint64_t BinaryFileWriter::truncateFile(const std::string& path, std::uint64_t position) {
  // Callers cut before they write and ignore the result, so an unusable path passes quietly here
  // and is reported by writeThroughStream.
  if (!namesAFile(path)) return 0;
  return cutFile(path, position);
}

Json BinaryFileWriter::writeThroughStream(const std::string& path, Append append,
                                          const FormBytes& form) {
  // Starts as a failure, so each early return below already answers correctly. Only the path check
  // adds an "error" text among them; a file that cannot be created is reported to the user by an
  // alert instead.
  Json result = {{"success", false}};
  if (!namesAFile(path)) {
    result["error"] = kInvalidFilePath;
    return result;
  }
  // The value is an errno code, with 0 for success. The alert is modal, so the callback is
  // answered only after the user has dismissed it.
  if (int error = createForWriting(path)) {
    showErrorAlert(std::string(kCantSaveFile), std::strerror(error));
    return result;
  }
  platform::FileDescriptor stream = openOutputStream(path, append);
  if (!stream.valid()) return result;

  WriteOutcome outcome;
  // Caught here and not left to writingOperation, which would log the failure without calling the
  // callback. As an outcome with EINVAL it still reaches the close and the answer below.
  try {
    std::string bytes = form();
    outcome = writeAll(stream.get(), bytes);
  } catch (const std::exception& failure) {
    log::error("Caught Exception: %s", failure.what());
    outcome = WriteOutcome{0, EINVAL};
  }
  // Closed by hand because close can report a write error that came late, which would otherwise
  // count as success. release() gives up ownership so that the descriptor is not closed twice, and
  // an earlier write error takes precedence over this one.
  if (::close(stream.release()) != 0 && !outcome.error) outcome.error = errno;

  // Success means every byte is in the file; a write that stopped early reports how far it got.
  if (!outcome.error && outcome.written > 0) {
    result["success"] = true;
    result["filePath"] = path;
    result["bytesWritten"] = outcome.written;
  } else {
    // This text also stands for a partial write: if 100 of 250 bytes went out before an error, the
    // answer has success false, this error and bytesWritten 100. An empty input lands here as
    // well, without bytesWritten.
    result["error"] = kNothingWritten;
    if (outcome.written > 0) result["bytesWritten"] = outcome.written;
  }
  return result;
}

void BinaryFileWriter::answer(std::string_view callback, const Json& result) const {
  UtilTool::postCallback(context_, callback, result);
}

void BinaryFileWriter::answerWithText(std::string_view callback, Json result, std::string_view key,
                                      std::string_view text,
                                      std::optional<bridge::EchoText> echo) const {
  if (callback.empty()) return;
  // A text that is not plain has to be escaped, so it becomes an ordinary member and goes through
  // the JSON writer.
  if (!isPlainText(text)) {
    result[std::string(key)] = text;
    return answer(callback, result);
  }
  // A plain text goes into the script as it stands: echoing megabytes of Base64 then costs a
  // copy instead of a JSON writer's pass over every character, and nothing at all when the
  // page's web process still holds the argument it came in.
  if (!echo) echo = bridge::EchoText::unkept(text);
  answerWithEcho(callback, result, key, std::move(*echo));
}

void BinaryFileWriter::answerWithEcho(std::string_view callback, const Json& result,
                                      std::string_view key, bridge::EchoText echo) const {
  if (callback.empty()) return;
  std::string json = UtilTool::argumentsAsJSON(result);
  std::string before;
  before.reserve(callback.size() + json.size() + key.size() + 8);
  // Leaves off the closing brace so that one more member can follow. With callback done, result
  // {"success":true} and key base64Code this gives done({"success":true,"base64Code": and the echo
  // adds the value before "});" closes the call. The result must have at least one member, or the
  // comma would follow the opening brace directly.
  before.append(callback).append("(").append(json, 0, json.size() - 1);
  before.append(",\"").append(key).append("\":");
  echo.settle();
  // Posted as every callback is: after the call, to the page's main frame.
  if (context_.webView.expired()) return;
  // The pointer lets copies of the posted task share one echo instead of duplicating a text that
  // may be megabytes long.
  auto shared = std::make_shared<bridge::EchoText>(std::move(echo));
  // Captures what it needs and not `this`, so the task does not depend on the writer still being
  // alive. The view is held weakly and locked again when the task runs, because the page may close
  // in between.
  context_.mainQueue().post([webView = context_.webView, scripts = context_.scripts,
                             before = std::move(before), echo = std::move(shared)] {
    if (auto view = webView.lock()) echo->evaluate(*view, scripts.get(), before, "});");
  });
}

// ---- The image encoder ----

bool BinaryFileWriter::Base64StringToImageFile(std::string_view base64, std::string_view imageType,
                                               const std::string& path) {
  // Strict decoding comes first: text that is not Base64 fails here, before the picture decoder
  // sees any bytes.
  std::optional<std::string> bytes = decodeBase64(base64);
  if (!bytes) return false;
  std::optional<Picture> picture = Picture::decode(*bytes);
  return picture && ImageConvertToImageFile(*picture, imageType, path);
}

bool BinaryFileWriter::ImageConvertToImageFile(const Picture& picture, std::string_view imageType,
                                               const std::string& path) {
  // The type name selects one of two encoders: a bitmap type is encoded by the picture itself in
  // saveImage, any other format by encodeImage. Both end in writeImageFile.
  ImageFormat format = imageFormatNamed(imageType);
  if (const auto* bitmap = std::get_if<BitmapType>(&format))
    return saveImage(picture, *bitmap, path);
  return writeImageFile(path, encodeImage(picture, format));
}

bool BinaryFileWriter::saveImage(const Picture& picture, BitmapType type, const std::string& path) {
  return writeImageFile(path, picture.encode(type));
}

bool BinaryFileWriter::writeImageFile(const std::string& path,
                                      const std::optional<std::string>& bytes) {
  // Missing bytes mean that the encoding failed. Returning before the write leaves a file already
  // at the path as it was.
  if (!bytes || !namesAFile(path)) return false;
  // The optional holds the failure's description, so having a value means the write failed.
  if (std::optional<std::string> failure = platform::writeFileAtomically(path, *bytes)) {
    log::error("cannot write the image file: %s", failure->c_str());
    return false;
  }
  return true;
}

// ---- The error alert ----

void BinaryFileWriter::showErrorAlert(const std::string& message,
                                      const std::string& informativeText) {
  // Shared and const, so another thread that got the alert from errorAlert() can go on reading it
  // after it has been dismissed here.
  auto alert = std::make_shared<const platform::Alert>(
      platform::Alert{message, informativeText, {std::string(kContinue)}});
  // Published before runModal, which blocks until the alert is gone; set any later, errorAlert()
  // would never show it.
  setErrorAlert(alert);
  // The strong reference keeps the web view alive while the alert is up. If the view is already
  // gone, the alert is run with a null view.
  std::shared_ptr<platform::WebView> webView = context_.webView.lock();
  context_.shell.platform.alerts().runModal(*alert, webView.get());
  errorAlertDidEnd();
}

void BinaryFileWriter::errorAlertDidEnd() {
  // The platform's alert returns only once it is off the screen, however the user ended it, so
  // the waiting operation always goes on.
  setErrorAlert(nullptr);
}

std::shared_ptr<const platform::Alert> BinaryFileWriter::errorAlert() const {
  // The pointer is copied under the lock, so the caller holds its own reference and needs no lock
  // to use the alert.
  std::lock_guard lock(errorAlertMutex_);
  return errorAlert_;
}

void BinaryFileWriter::setErrorAlert(std::shared_ptr<const platform::Alert> alert) {
  std::lock_guard lock(errorAlertMutex_);
  errorAlert_ = std::move(alert);
}

// ---- The inner operations as script reaches them ----

void BinaryFileWriter::scriptWriteBinaryToFile(std::string path, const Argument& array, bool append,
                                               std::string callback) {
  // Script arrays cross the bridge as opaque values, which carry no elements.
  ByteArray data =
      array.isNone()
          ? ByteArray()
          : ByteArray::unusable("the data is " + array.describe() + ", not an array of numbers");
  // Unusable data goes on to the writer as well, so the path check and the callback happen as for
  // any other write.
  writeBinaryToFile(path, std::move(data), appendOf(append), callback);
}

void BinaryFileWriter::scriptConvertBase64ToFile(std::string path, std::string base64, bool append,
                                                 std::string callback) {
  // Nothing is cut first, so here `append` does decide whether the old contents stay, unlike in
  // base64ToFile. No echo is passed because there is no surrounding argument text to hand back
  // from.
  conveteBase64StirngToFile(path, base64, appendOf(append), callback);
}

void BinaryFileWriter::scriptWriteTextToFile(std::string path, std::optional<std::string> text,
                                             bool append, std::string callback) {
  // The view refers to the parameter `text`, which lasts until the write has finished. A missing
  // text stays an empty optional and is written as zero bytes, just like "".
  std::optional<std::string_view> view;
  if (text) view = *text;
  writeTextToFile(path, view, appendOf(append), callback);
}

bool BinaryFileWriter::scriptImageConvertToImageFile(const Argument& image, std::string,
                                                     std::string) {
  // Throws instead of returning false, so script can tell a call that can never work from an image
  // that could not be written.
  throw bridge::ScriptError("a picture cannot come from script, got " + image.describe());
}

bool BinaryFileWriter::scriptSaveImage(const Argument& image, double, const Argument&,
                                       std::string) {
  throw bridge::ScriptError("a picture cannot come from script, got " + image.describe());
}

void BinaryFileWriter::scriptErrorAlertDidEnd(const Argument&, double, const Argument&) {
  // The script's values are ignored. This clears the published alert but does not take one off the
  // screen.
  errorAlertDidEnd();
}

}  // namespace tavrin::writer
