#pragma once
#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "channel/decoded_bytes.h"
#include "channel/piece_writer.h"

namespace tavrin::webext {

// Decodes the Base64 text of a file writer call ({"base64String":"…"} among the members of
// its one text argument) with the page engine's own decoder, Uint8Array.prototype.
// setFromBase64, in a global object of this process's own, so no page's script can replace
// what it calls. The engine keeps its arrays; the bytes go into a sealed region for the
// application, or into the one file the application opened for the call. Where the engine's rules
// and the writer's could differ (white space, a form feed, padding the engine refuses), it gives
// none and the call goes as it stands. Web process main thread; the pieces written into a file go
// there from a writer thread.
class Base64Decoding {
 public:
  // Shorter texts cross faster than a region is made.
  static constexpr size_t kDecodedFrom = 64 << 10;
  // Decoded a piece at a time: the engine's array stays in the cache.
  static constexpr size_t kPieceUnits = 1 << 20;

  // Made with the engine of `pageContext`.
  explicit Base64Decoding(JSContextRef pageContext);
  ~Base64Decoding();
  Base64Decoding(const Base64Decoding&) = delete;
  Base64Decoding& operator=(const Base64Decoding&) = delete;

  // Whether a call of `scriptName` with one text argument of `length` units is worth a try.
  static bool applies(std::string_view scriptName, size_t length);

  // Where the Base64 text stands in a call's argument.
  struct Found {
    std::string argument;  // the argument as UTF-8, the Base64 text left out
    size_t at;             // where it stood, in bytes of `argument`
    size_t units;          // its length
    std::string last;      // its last group
    size_t start;          // where it starts and ends in the page's string, in UTF-16 units
    size_t close;
  };
  // `argument` is a page string of `length` units. None when it holds no Base64 text to try.
  std::optional<Found> locate(JSValueRef argument, size_t length) const;

  struct Decoded {
    int fd;  // the region the bytes are at the start of
    size_t size;
  };
  // Decodes the text into the region; none when the engine's rules and the writer's differ.
  std::optional<Decoded> decode(JSValueRef argument, const Found& found);
  // The application may still read the bytes of the last call (for a callback that has not
  // run): the next call writes into a new region.
  void leaveRegion() { region_.reset(); }

  struct Written {
    std::uint64_t written;  // the bytes in the file from its start
    int error;              // the errno of the write that failed, 0 for none
    bool whole;             // the text decoded whole, as the writer's rules read it
  };
  // Decodes the text into `file`, a piece at a time, each written while the next decodes. The
  // descriptor is closed when this returns.
  Written decodeInto(JSValueRef argument, const Found& found, platform::FileDescriptor file);

 private:
  static constexpr size_t kPieces = 4;
  // Where the Base64 text starts in the argument, or with `from` the next quote from there.
  std::optional<size_t> find(JSValueRef argument, std::optional<size_t> from = {}) const;
  // The bytes the engine wrote into piece array `piece` for argument[start, end); none when it
  // refused them or did not read all of them.
  std::optional<size_t> decodePiece(JSValueRef argument, size_t start, size_t end,
                                    size_t piece) const;
  // The bytes the piece [at, end) of the text must decode to; none when the writer's rules
  // reject it or the engine may read it otherwise.
  std::optional<size_t> pieceBytes(const Found& found, size_t at, size_t end) const;
  // The bytes the writer's rules give the last piece of `length` units (ending in `tail`,
  // its last two characters), or none when they reject it or the engine may read it otherwise.
  static std::optional<size_t> expectedBytes(size_t length, std::string_view tail);
  std::string utf8Of(JSValueRef text) const;
  JSValueRef call(JSObjectRef function, std::initializer_list<JSValueRef> arguments) const;
  JSValueRef number(size_t value) const;

  JSGlobalContextRef context_ = nullptr;
  JSObjectRef find_ = nullptr;
  JSObjectRef decode_ = nullptr;
  JSObjectRef slice_ = nullptr;
  JSObjectRef pieces_ = nullptr;
  const char* pieceBytes_[kPieces] = {};
  // Kept from call to call: its memory is in place for the next.
  std::unique_ptr<bridge::DecodedBytes> region_;
};

}  // namespace tavrin::webext
