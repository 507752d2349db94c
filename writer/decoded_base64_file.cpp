// The file writer's Base64 operations when the page's web process decoded the text: the same
// checks, files and answers as when the text crosses, only the bytes come decoded, or the web
// process writes them itself into the one file opened here for the call.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

#include "bridge/echo_text.h"
#include "bridge/util_tool.h"
#include "bridge/value_conversion.h"
#include "platform/log.h"
#include "platform/source_line.h"
#include "writer/base64.h"
#include "writer/binary_file_writer.h"
#include "writer/file_output.h"
#include "writer/file_url_path.h"
#include "writer/writer_arguments.h"

namespace tavrin::writer {

namespace {
// The argument as base64ToFile reads it, when its Base64 text is the one that was left out.
std::optional<WriterArguments> readDecodedArguments(const bridge::DecodedBase64& decoded) {
  WriterArguments read =
      readWriterArguments(decoded.argument, "base64String", LargeValue::PlainText);
  std::optional<std::string_view> whole = decoded.argument.text();
  if (!whole || !read.plainText || !read.plainText->empty() ||
      read.plainText->data() != whole->data() + decoded.at)
    return std::nullopt;
  return read;
}

// The Base64 text back from its bytes: every group before the last is the one its three bytes
// encode, the last stands as the page wrote it.
std::string textOf(std::string_view bytes, std::uint64_t units, std::string_view last) {
  std::uint64_t groups = (units - last.size()) / 4;
  return encodeBase64(bytes.substr(0, groups * 3)).append(last);
}

// The callback's Base64 text: the page's own where its web process keeps the argument, else
// made again from the decoded bytes, which `bytesAgain` reads. While the web process keeps the
// argument it leaves the bytes where they are, so they are read again only when the callback
// has to carry the text.
bridge::EchoText echoOf(const bridge::DecodedBase64& decoded, std::string_view callback,
                        std::function<std::optional<std::string>()> bytesAgain) {
  std::optional<std::string_view> whole = decoded.argument.text();
  std::uint64_t start = bridge::utf16Units(whole->substr(0, decoded.at));
  auto textAgain = [bytesAgain = std::move(bytesAgain), units = decoded.units,
                    last = std::string(decoded.last)] {
    std::optional<std::string> copy = bytesAgain();
    if (!copy) throw std::runtime_error("cannot read the decoded bytes");
    return textOf(*copy, units, last);
  };
  if (auto kept =
          bridge::EchoText::keepSlice(decoded.argument, start, decoded.units, callback, textAgain))
    return std::move(*kept);
  return bridge::EchoText::unkept(textAgain());
}

// The bytes the writer's rules give the Base64 text of `units` characters ending in `last`,
// when every group before the last holds four of the alphabet.
std::optional<std::uint64_t> decodedLength(std::uint64_t units, std::string_view last) {
  std::optional<std::string> lastBytes = decodeBase64(last);
  if (!lastBytes || units < last.size()) return std::nullopt;
  return (units - last.size()) / 4 * 3 + lastBytes->size();
}

// The file's first `size` bytes, read through a descriptor of its own.
std::optional<std::string> readBack(int file, std::uint64_t size) {
  std::string bytes(size, '\0');
  std::uint64_t done = 0;
  while (done < size) {
    ssize_t got = ::pread(file, bytes.data() + done, size - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    done += static_cast<std::uint64_t>(got);
  }
  return bytes;
}

// The one regular file a base64ToFile call writes, from its opening to the end of the web
// process's write.
class OpenedFile : public bridge::DecodedWrite {
 public:
  OpenedFile(std::string path, std::string callback, platform::FileDescriptor file)
      : path(std::move(path)), callback(std::move(callback)), file(std::move(file)) {}
  std::string path;
  std::string callback;
  platform::FileDescriptor file;
};
}  // namespace

std::optional<bridge::ScriptResult> BinaryFileWriter::callDecoded(
    std::string_view scriptName, const bridge::DecodedBase64& decoded) {
  bool toFile = scriptName == "base64ToFile";
  if (!toFile && scriptName != "base64ToImageFile") return std::nullopt;
  const char* operation =
      toFile ? "-[BinaryFileWriter base64ToFile:]" : "-[BinaryFileWriter base64ToImageFile:]";
  try {
    std::optional<WriterArguments> read = readDecodedArguments(decoded);
    if (!read) return std::nullopt;
    std::string callback = bridge::textOr(read->object, "callback", "");
    std::string path = fileUrlPath(bridge::textOr(read->object, "filePath", "")).value_or("");
    log::system("%s: %zu bytes decoded by the web process, for %s", operation,
                decoded.bytes->size(), path.c_str());
    if (toFile)
      decodedToFile(path, callback, decoded);
    else
      decodedToImageFile(path, bridge::textOr(read->object, "imageType", ""), callback, decoded);
  } catch (const std::exception& failure) {
    log::caughtFailure(operation, SourceLine::current(), failure.what());
  }
  return bridge::ScriptResult();
}

void BinaryFileWriter::decodedToFile(const std::string& path, std::string_view callback,
                                     const bridge::DecodedBase64& decoded) {
  // Whatever dataAppend says, the file ends up holding the decoded bytes.
  Json result = {{"success", false}};
  if (!namesAFile(path)) {
    result["error"] = kInvalidFilePath;
    return answer(callback, result);
  }
  platform::FileDescriptor file = openForReplacing(path);
  if (!file.valid()) {
    showErrorAlert(std::string(kCantSaveFile), std::strerror(errno));
    return answer(callback, result);
  }
  WriteOutcome outcome = replaceContentFrom(file.get(), decoded.bytes->fd(), decoded.bytes->size());
  if (::close(file.release()) != 0 && !outcome.error) outcome.error = errno;
  if (outcome.error || outcome.written == 0) {
    result["error"] = kNothingWritten;
    if (outcome.written > 0) result["bytesWritten"] = outcome.written;
    return answer(callback, result);
  }
  result["success"] = true;
  result["filePath"] = path;
  result["bytesWritten"] = outcome.written;
  if (callback.empty()) return;
  auto bytesAgain = [bytes = decoded.bytes] { return bytes->read(); };
  answerWithEcho(callback, result, "base64Code", echoOf(decoded, callback, bytesAgain));
}

bridge::DecodedOpening BinaryFileWriter::openDecoded(std::string_view scriptName,
                                                     const bridge::DecodedBase64& decoded) {
  constexpr const char* kOperation = "-[BinaryFileWriter base64ToFile:]";
  bridge::DecodedOpening opening;
  try {
    std::optional<WriterArguments> read =
        scriptName == "base64ToFile" ? readDecodedArguments(decoded) : std::nullopt;
    if (!read) return opening;
    std::string callback = bridge::textOr(read->object, "callback", "");
    std::string path = fileUrlPath(bridge::textOr(read->object, "filePath", "")).value_or("");
    if (!namesAFile(path)) {
      answer(callback, {{"success", false}, {"error", kInvalidFilePath}});
      opening.answered = bridge::ScriptResult();
      return opening;
    }
    platform::FileDescriptor file = openForReplacing(path);
    if (!file.valid()) {
      showErrorAlert(std::string(kCantSaveFile), std::strerror(errno));
      answer(callback, {{"success", false}});
      opening.answered = bridge::ScriptResult();
      return opening;
    }
    // Only a regular file: a pipe or a device is written here, from the decoded bytes.
    platform::FileDescriptor forWebProcess = writeOnlyCopy(file.get());
    opening.throughRegion = !forWebProcess.valid();
    if (opening.throughRegion) return opening;
    opening.forWebProcess = std::move(forWebProcess);
    opening.write =
        std::make_unique<OpenedFile>(std::move(path), std::move(callback), std::move(file));
  } catch (const std::exception& failure) {
    log::caughtFailure(kOperation, SourceLine::current(), failure.what());
    opening.answered = bridge::ScriptResult();
  }
  return opening;
}

std::optional<bridge::ScriptResult> BinaryFileWriter::finishDecoded(
    const bridge::DecodedBase64& decoded, bridge::DecodedWrite& began,
    const bridge::WrittenBytes& written) {
  auto& opened = static_cast<OpenedFile&>(began);
  std::optional<std::uint64_t> expected = decodedLength(decoded.units, decoded.last);
  // A text the engine did not take whole, or a count that is not the text's, goes again as
  // the text: that call writes the whole file anew.
  if (!written.whole || !expected || written.written > *expected ||
      (written.error == 0 && written.written != *expected))
    return std::nullopt;
  log::system(
      "-[BinaryFileWriter base64ToFile:]: %llu bytes decoded by the web process, for %s (written "
      "there)",
      static_cast<unsigned long long>(written.written), opened.path.c_str());
  try {
    answerWrittenFile(opened, decoded, WriteOutcome{written.written, written.error});
  } catch (const std::exception& failure) {
    log::caughtFailure("-[BinaryFileWriter base64ToFile:]", SourceLine::current(), failure.what());
  }
  return bridge::ScriptResult();
}

void BinaryFileWriter::answerWrittenFile(bridge::DecodedWrite& began,
                                         const bridge::DecodedBase64& decoded,
                                         WriteOutcome outcome) {
  auto& opened = static_cast<OpenedFile&>(began);
  // As when the bytes are copied here: the file ends where the written bytes do.
  if (::ftruncate(opened.file.get(), static_cast<off_t>(outcome.written)) != 0 && !outcome.error)
    outcome.error = errno;
  auto readable = std::make_shared<platform::FileDescriptor>(
      opened.callback.empty() ? platform::FileDescriptor() : readableCopy(opened.file.get()));
  if (::close(opened.file.release()) != 0 && !outcome.error) outcome.error = errno;
  Json result = {{"success", false}};
  if (outcome.error || outcome.written == 0) {
    result["error"] = kNothingWritten;
    if (outcome.written > 0) result["bytesWritten"] = outcome.written;
    return answer(opened.callback, result);
  }
  result["success"] = true;
  result["filePath"] = opened.path;
  result["bytesWritten"] = outcome.written;
  if (opened.callback.empty()) return;
  auto bytesAgain = [readable, size = outcome.written] { return readBack(readable->get(), size); };
  answerWithEcho(opened.callback, result, "base64Code",
                 echoOf(decoded, opened.callback, bytesAgain));
}

void BinaryFileWriter::decodedToImageFile(const std::string& path, std::string_view imageType,
                                          std::string_view callback,
                                          const bridge::DecodedBase64& decoded) {
  std::optional<std::string> bytes = decoded.bytes->read();
  std::optional<Picture> picture = bytes ? Picture::decode(*bytes) : std::nullopt;
  bool success = picture && ImageConvertToImageFile(*picture, imageType, path);
  answer(callback, {{"success", success}, {"filePath", path}});
}

}  // namespace tavrin::writer
