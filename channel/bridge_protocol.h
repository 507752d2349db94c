#pragma once
// The messages between a web process's extension and the application process, over one
// Unix-domain stream socket per web process. Every message is a frame: a little-endian u32
// length of what follows, a u8 kind, then the fields below in order. Texts are a u32 length
// and UTF-8 bytes; values are a u8 tag and the tag's data. The extension asks, the application
// answers every request with exactly one Result, Failure or Refused, in order. The only frames
// it sends unasked are Evaluate frames, the script callbacks of a page, which the extension
// runs at a later turn of its loop, never inside a call, and Grant frames, which the extension
// takes in as it reads them; the application never waits for the extension.
//
//   Hello    (ext -> app)  u32 version, text token
//   Welcome  (app -> ext)  nothing
//   Install  (ext -> app)  u64 page, text frameUrl, text origin (the document's security
//                          origin as script reads it from `self.origin`)
//   Call     (ext -> app)  u64 page, text frameUrl, u64 handle, text scriptName, u32 n, n values
//   GetField (ext -> app)  u64 page, text frameUrl, u64 handle, text field
//   SetField (ext -> app)  u64 page, text frameUrl, u64 handle, text field, value
//   Result   (app -> ext)  u32 n, n class descriptions, value; after Install also u32 m and m
//                          (text field, value) pairs: the root's fields that change only at
//                          installation; after Call, when the application wants some of the
//                          call's texts back in a later callback, also u32 k and k times
//                          (u32 argument index, u64 kept id): the extension keeps those text
//                          arguments under these ids, for this page and connection
//   Failure  (app -> ext)  text message: the calling script gets an exception
//   Refused  (app -> ext)  text reason: the frame gets no root object
//   Evaluate (app -> ext)  u64 page, text script: run in the page's main frame, in order;
//                          optionally followed by u32 n and n times (u64 kept id, u64 start,
//                          u64 length): the script is then the body of a function whose
//                          arguments[i] is that slice (UTF-16 units) of kept text i, and each
//                          kept text named is let go once the script ran; an empty script only
//                          lets them go
//   Grant    (app -> ext)  u64 page, text path: the page may load this file (links resolved)
//                          by its file: URL from now on; sent before the callback that hands
//                          the file to the page, so it is in force when that callback runs
//   Release  (ext -> app)  u64 page, u64 handle: one wrapper of the handle was collected by
//                          the page engine; one-way, never answered. The application counts
//                          how often it sent each handle and forgets the object when every
//                          wrapper made of it is gone
//   Console  (ext -> app)  u64 page, text sourceUrl, u32 line, text message: a message of the
//                          page's console; one-way, never answered
//   Unkept   (ext -> app)  u64 kept id: the extension let go of that kept text; one-way, never
//                          answered. Until then it counts against the connection's bound
//   Share    (ext -> app)  nothing, or u32 share flags: asks for memory shared with the
//                          application, right after the Welcome
//   Shared   (app -> ext)  nothing; carries two descriptors (SCM_RIGHTS): the sealed region
//                          and its doorbell (channel/shared_channel.h), and a third, the ring's
//                          bell, when the Share asked for kShareUnasked, and last the memfd of
//                          large answers (channel/large_answer.h) when it asked for
//                          kShareLargeAnswers too and one could be made. Answered with Failure
//                          when the application cannot make them
//   DecodedCall (ext -> app)  u64 page, text frameUrl, u64 handle, text scriptName, text
//                          argument, u64 at, u64 units, u64 size, text last; carries one
//                          descriptor (SCM_RIGHTS): a memfd whose first `size` bytes are the
//                          decoded ones (channel/decoded_bytes.h). A call of one text argument
//                          whose Base64 text the extension decoded: `argument` is the argument with
//                          that text left out at byte `at` (its quotes stay), `units` the text's
//                          length, `last` its last group. Answered as that Call would be (a
//                          Result may ask to keep the whole argument, index 0), or with
//                          Refused: the extension then sends the Call as it stands
//   DecodedOpen (ext -> app)  as DecodedCall, without `size` and without a descriptor: a
//                          base64ToFile call whose Base64 text the extension is about to decode.
//                          The application checks the call and answers Opened, or as that Call
//                          would be (a refused path: no descriptor, no file), or Refused: the
//                          extension then sends the Call as it stands
//   Opened   (app -> ext)  u8 file: 1 when it carries one descriptor (SCM_RIGHTS), write-only,
//                          of the one regular file the call writes; the extension writes the
//                          decoded bytes into it from offset 0, closes it and sends
//                          DecodedWritten next. 0 for a file the application writes itself
//                          (not a regular one): the extension sends the DecodedCall instead
//   DecodedWritten (ext -> app)  u64 written, u32 error (an errno, 0 for none), u8 whole (1
//                          when the engine decoded the whole text): the end of the write the
//                          Opened began. Answered as the Call would be, or with Refused when the
//                          count is not the text's or the text was not decoded whole: the
//                          extension then sends the Call as it stands
//
// Once shared, Call, GetField and SetField requests that fit the region, with the Release
// frames that follow them, travel through it and so do their answers when they fit; all other
// frames keep to the socket in their order. With kShareUnasked, Evaluate and Grant frames go
// through the region's ring where they fit, each naming how many went over the socket before
// it, and the extension runs them all in the order they were sent.
//
// The application handles one frame of a connection at a time, also while an operation runs a
// nested loop; and it keeps only so much for the extension to read (bridge_connection.h): past
// that, a shared request is answered with a Failure and a socket request waits unread.
//
// A class description is sent once per connection, before the first value of that class:
// u32 class id, text class name, u32 n, n texts (script names of the callable operations),
// u32 m, m times (text field name, u8 field flags).
#include <cstdint>

namespace tavrin::bridge::protocol {

constexpr std::uint32_t kVersion = 1;
// A frame longer than this ends the connection.
constexpr std::uint32_t kMaxFrame = 512u << 20;
constexpr std::uint32_t kHeaderSize = 5;

enum class Kind : std::uint8_t {
  Hello = 1,
  Welcome,
  Install,
  Call,
  GetField,
  SetField,
  Result,
  Failure,
  Refused,
  Evaluate,
  Release,
  Console,
  Unkept,
  Share,
  Shared,
  Grant,
  DecodedCall,
  DecodedOpen,
  Opened,
  DecodedWritten,
};

enum class Tag : std::uint8_t {
  Undefined = 0,
  Null,         // arguments only: the script's null
  Text,         // text
  Number,       // f64
  List,         // u32 n, n values
  Object,       // u64 handle, u32 class id (results); u64 handle (arguments)
  ScriptValue,  // arguments only: any other script value
};

enum ShareFlags : std::uint32_t {
  kShareUnasked = 1,
  kShareLargeAnswers = 2,
};

enum FieldFlags : std::uint8_t {
  kFieldWritable = 1,
  kFieldOnlyAtInstallation = 2,
};

}  // namespace tavrin::bridge::protocol
