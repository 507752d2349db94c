// The floor for a synchronous bridge call: a ping-pong of small bridge frames between two
// processes over a Unix-domain stream socket, both ends blocking. Prints the median round trip
// in microseconds over batches.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "channel/wire_reader.h"
#include "channel/wire_writer.h"

namespace {
using tavrin::bridge::WireReader;
using tavrin::bridge::WireWriter;
namespace protocol = tavrin::bridge::protocol;

constexpr int kBatches = 20;
constexpr int kPerBatch = 500;

// Reads until the buffer holds one whole frame, as a stream may deliver it in pieces.
// completeFrame gives no value for bytes to give up on, 0 while more are needed, and a positive
// length when done. Clearing the buffer first loses nothing because the two sides strictly
// alternate, with one frame under way at a time.
bool readFrame(int fd, std::string& buffer) {
  buffer.clear();
  char chunk[4096];
  for (;;) {
    auto length = WireReader::completeFrame(buffer);
    if (!length) return false;
    if (*length > 0) return true;
    ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    // Zero means that the peer has closed its end, which is how the child learns to stop.
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(got));
  }
}

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a closed peer into an
// error result instead of a fatal SIGPIPE.
void sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) _exit(1);
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
}

// Builds the reply once and sends it for every request without decoding the request. Never
// returns, so the child cannot run on into the parent's code.
void answer(int fd) {
  std::string buffer;
  WireWriter reply;
  reply.begin(protocol::Kind::Result);
  reply.u32(0);
  reply.tag(protocol::Tag::Undefined);
  reply.end();
  while (readFrame(fd, buffer)) sendAll(fd, reply.bytes());
  _exit(0);
}
}  // namespace

int main() {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 1;
  pid_t child = ::fork();
  // Each process closes the end it does not use. If the child kept pair[0], it would never see the
  // end of the stream and the parent's waitpid would not return.
  if (child == 0) {
    ::close(pair[0]);
    answer(pair[1]);
  }
  ::close(pair[1]);
  // Encoded once, before the clock starts, so the figure leaves out the cost of writing the call.
  WireWriter call;
  call.begin(protocol::Kind::Call);
  call.u64(1);
  call.text("file:///home/user/App.app/Contents/Resources/public/index.html");
  call.u64(2);
  call.text("noop");
  call.u32(0);
  call.end();
  std::string buffer;
  std::vector<double> perCall;
  for (int batch = 0; batch < kBatches; ++batch) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPerBatch; ++i) {
      sendAll(pair[0], call.bytes());
      if (!readFrame(pair[0], buffer)) return 1;
    }
    std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    perCall.push_back(took.count() / kPerBatch);
  }
  ::close(pair[0]);
  ::waitpid(child, nullptr, 0);
  std::sort(perCall.begin(), perCall.end());
  // Of 20 sorted batch averages this is index 10, the upper of the two middle ones.
  std::printf("%.2f\n", perCall[perCall.size() / 2]);
  return 0;
}
