#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "bridge/argument.h"
#include "bridge/script_result.h"
#include "channel/decoded_bytes.h"
#include "platform/file_descriptor.h"

namespace tavrin::bridge {

// A call's one text argument whose Base64 text the page's web process decoded with the page
// engine's own decoder, where that decoder and the writer's agree: the text itself does not
// cross, its bytes do.
struct DecodedBase64 {
  // The argument with the Base64 text left out: its two quotes stand next to each other at
  // byte `at`. A kept argument (see EchoText) is the page's whole argument.
  const Argument& argument;
  std::size_t at;
  // The Base64 text's length (it is ASCII) and its last group of up to four characters, which
  // with the bytes gives back the whole text.
  std::uint64_t units;
  std::string_view last;
  // None when the web process writes the bytes itself.
  std::shared_ptr<const DecodedBytes> bytes;
};

// How the web process's own write of the decoded bytes into the file ended.
struct WrittenBytes {
  std::uint64_t written;  // the bytes it wrote from the file's start
  int error;              // the errno of its write or close that failed, 0 for none
  bool whole;             // the whole text was decoded, as the writer's rules read it
};

// The state a bridge object keeps from the file it opened for the web process to the end of
// the web process's write.
class DecodedWrite {
 public:
  virtual ~DecodedWrite() = default;
};

// What a bridge object made of a call whose bytes the web process may write itself.
struct DecodedOpening {
  // The answer when the call ends here (a path it may not write), with no descriptor.
  std::optional<ScriptResult> answered;
  // A write-only descriptor of the one file the call writes, and the object's state for it.
  platform::FileDescriptor forWebProcess;
  std::unique_ptr<DecodedWrite> write;
  // Neither: the object writes the file itself, from bytes decoded into a region.
  bool throughRegion = false;
};

// A bridge object that can take the bytes of a Base64 text in place of the text.
class DecodedBase64Target {
 public:
  virtual ~DecodedBase64Target() = default;
  // Runs the operation named `scriptName` with `decoded` for its argument. None when it
  // cannot: the web process then calls it with the argument as it stands.
  virtual std::optional<ScriptResult> callDecoded(std::string_view scriptName,
                                                  const DecodedBase64& decoded) = 0;
  // Checks the call as it would the operation's and opens the file it writes for the web
  // process. `decoded` has no bytes. Neither an answer nor a descriptor: the web process calls
  // with the text, or through callDecoded when the opening says so.
  virtual DecodedOpening openDecoded(std::string_view, const DecodedBase64&) { return {}; }
  // Ends the call that openDecoded began, once the web process wrote what it did. None when
  // the write is not what the text gives: the web process then calls with the text.
  virtual std::optional<ScriptResult> finishDecoded(const DecodedBase64&, DecodedWrite&,
                                                    const WrittenBytes&) {
    return std::nullopt;
  }
};

}  // namespace tavrin::bridge
