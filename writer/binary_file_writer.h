#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/argument.h"
#include "bridge/bridge_object.h"
#include "bridge/bridge_object_context.h"
#include "bridge/decoded_base64.h"
#include "bridge/echo_text.h"
#include "platform/alert.h"
#include "platform/json.h"
#include "writer/byte_array.h"
#include "writer/file_output.h"
#include "writer/picture.h"

namespace tavrin::writer {

// The binaryFileWriter bridge object: writes what the page holds in memory into files (byte
// values, Base64 data, text, pictures in a chosen format), converts image files and reads text
// files back. Writing operations answer through the script callback named in their argument.
// Main thread, except the accessors of the alert field, which any thread may call.
class BinaryFileWriter final : public bridge::BridgeObject, public bridge::DecodedBase64Target {
 public:
  static constexpr std::string_view kInvalidFilePath = "invalid filePath";
  static constexpr std::string_view kNothingWritten =
      "bytesWritten = 0; may be set to -1 on error [fileStream streamError]";
  static constexpr std::string_view kInvalidOffset = "invalid offset";
  static constexpr std::string_view kCantSaveFile = "Can't save file";
  static constexpr std::string_view kContinue = "Continue";

  // initWithWebView:
  explicit BinaryFileWriter(bridge::BridgeObjectContext context);
  const bridge::BridgeClass& bridgeClass() const override;

  // The operations the page calls with one JSON text.
  void writeBinaryArray(const bridge::Argument& argument);
  void base64ToFile(const bridge::Argument& argument);
  void writeTextToFile(const bridge::Argument& argument);
  void base64ToImageFile(const bridge::Argument& argument);
  void imageFileConvertToOthers(const bridge::Argument& argument);
  // The file's text, "" when it cannot be read or decoded.
  std::string getTextFromFile(const bridge::Argument& argument);
  // base64ToFile and base64ToImageFile with the bytes the page's web process decoded; none when
  // the argument is not what those operations read their Base64 text from.
  std::optional<bridge::ScriptResult> callDecoded(std::string_view scriptName,
                                                  const bridge::DecodedBase64& decoded) override;
  // base64ToFile with the bytes written by the page's web process, into the file opened here
  // after the same checks.
  bridge::DecodedOpening openDecoded(std::string_view scriptName,
                                     const bridge::DecodedBase64& decoded) override;
  std::optional<bridge::ScriptResult> finishDecoded(const bridge::DecodedBase64& decoded,
                                                    bridge::DecodedWrite& began,
                                                    const bridge::WrittenBytes& written) override;

  // The writers. An empty path is no usable path.
  void writeBinaryToFile(const std::string& path, ByteArray data, Append append,
                         std::string_view callback);
  // `echo`, when given, is how the callback hands `base64` back: its own argument, kept by the
  // page's web process.
  void conveteBase64StirngToFile(const std::string& path, std::string_view base64, Append append,
                                 std::string_view callback,
                                 std::optional<bridge::EchoText> echo = std::nullopt);
  void writeTextToFile(const std::string& path, std::optional<std::string_view> text, Append append,
                       std::string_view callback);
  // The cut: the file's new length, 0 when there is no file to cut.
  std::uint64_t truncateFile(const std::string& path, std::uint64_t position);

  // The image encoder and its parts; each answers whether the file was written.
  bool Base64StringToImageFile(std::string_view base64, std::string_view imageType,
                               const std::string& path);
  bool ImageConvertToImageFile(const Picture& picture, std::string_view imageType,
                               const std::string& path);
  bool saveImage(const Picture& picture, BitmapType type, const std::string& path);

  // Shows the "Can't save file" kind of alert, modal on the web view's window, and returns
  // when the user has dismissed it.
  void showErrorAlert(const std::string& message, const std::string& informativeText);
  void errorAlertDidEnd();

  // Any thread. The alert while it is on screen, else null.
  std::shared_ptr<const platform::Alert> errorAlert() const;
  void setErrorAlert(std::shared_ptr<const platform::Alert> alert);

 private:
  using FormBytes = std::function<std::string()>;

  // The stream writers' shared steps; answers the result for the callback.
  Json writeThroughStream(const std::string& path, Append append, const FormBytes& form);
  void answer(std::string_view callback, const Json& result) const;
  // The answer with one more text member, added last.
  void answerWithText(std::string_view callback, Json result, std::string_view key,
                      std::string_view text, std::optional<bridge::EchoText> echo) const;
  // The same with a text that is plain (writer/plain_text.h), handed over by `echo`.
  void answerWithEcho(std::string_view callback, const Json& result, std::string_view key,
                      bridge::EchoText echo) const;
  // The decoded counterparts of base64ToFile's and base64ToImageFile's writing.
  void decodedToFile(const std::string& path, std::string_view callback,
                     const bridge::DecodedBase64& decoded);
  void decodedToImageFile(const std::string& path, std::string_view imageType,
                          std::string_view callback, const bridge::DecodedBase64& decoded);
  // Cuts the file base64ToFile's web process wrote to what it wrote, and answers.
  void answerWrittenFile(bridge::DecodedWrite& began, const bridge::DecodedBase64& decoded,
                         WriteOutcome outcome);
  bool writeImageFile(const std::string& path, const std::optional<std::string>& bytes);

  // The inner operations as script reaches them.
  void scriptWriteBinaryToFile(std::string path, const bridge::Argument& array, bool append,
                               std::string callback);
  void scriptConvertBase64ToFile(std::string path, std::string base64, bool append,
                                 std::string callback);
  void scriptWriteTextToFile(std::string path, std::optional<std::string> text, bool append,
                             std::string callback);
  bool scriptImageConvertToImageFile(const bridge::Argument& image, std::string imageType,
                                     std::string path);
  bool scriptSaveImage(const bridge::Argument& image, double type,
                       const bridge::Argument& properties, std::string path);
  void scriptErrorAlertDidEnd(const bridge::Argument& alert, double returnCode,
                              const bridge::Argument& contextInfo);

  bridge::BridgeObjectContext context_;
  mutable std::mutex errorAlertMutex_;
  std::shared_ptr<const platform::Alert> errorAlert_;
};

}  // namespace tavrin::writer
