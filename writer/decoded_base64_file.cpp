// The file writer's Base64 operations when the page's web process decoded the text: the same
// checks, files and answers as when the text crosses, only the bytes come decoded.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>

#include "bridge/echo_text.h"
#include "bridge/util_tool.h"
#include "bridge/value_conversion.h"
#include "platform/log.h"
#include "platform/source_line.h"
#include "writer/base64.h"
#include "writer/binary_file_writer.h"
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
// made again from the decoded bytes. While the web process keeps the argument it leaves the
// bytes where they are, so they are read again only when the callback has to carry the text.
bridge::EchoText echoOf(const bridge::DecodedBase64& decoded, std::string_view callback) {
  std::optional<std::string_view> whole = decoded.argument.text();
  std::uint64_t start = bridge::utf16Units(whole->substr(0, decoded.at));
  auto textAgain = [bytes = decoded.bytes, units = decoded.units,
                    last = std::string(decoded.last)] {
    std::optional<std::string> copy = bytes->read();
    if (!copy) throw std::runtime_error("cannot read the decoded bytes");
    return textOf(*copy, units, last);
  };
  if (auto kept =
          bridge::EchoText::keepSlice(decoded.argument, start, decoded.units, callback, textAgain))
    return std::move(*kept);
  return bridge::EchoText::unkept(textAgain());
}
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
  answerWithEcho(callback, result, "base64Code", echoOf(decoded, callback));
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
