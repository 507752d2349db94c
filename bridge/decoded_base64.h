#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "bridge/argument.h"
#include "bridge/script_result.h"
#include "channel/decoded_bytes.h"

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
  std::shared_ptr<const DecodedBytes> bytes;
};

// A bridge object that can take the bytes of a Base64 text in place of the text.
class DecodedBase64Target {
 public:
  virtual ~DecodedBase64Target() = default;
  // Runs the operation named `scriptName` with `decoded` for its argument. None when it
  // cannot: the web process then calls it with the argument as it stands.
  virtual std::optional<ScriptResult> callDecoded(std::string_view scriptName,
                                                  const DecodedBase64& decoded) = 0;
};

}  // namespace tavrin::bridge
