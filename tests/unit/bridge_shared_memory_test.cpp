/*
 * Exercises calls, answers and callbacks that travel through a memory region shared between the
 * server and a web process, with the socket beside it. Some tests play the web process by hand
 * through a raw socket and the region's header, so they can send what a real client would not; the
 * others use BridgeClient. A raw peer writes request bytes, length and sequence number, rings, and
 * then polls the answer sequence while the queue runs the server. What matters throughout is
 * order: requests are numbered from 1, and callbacks must reach the client in the order they were
 * posted, whichever way they went.
 */
#include "tests/unit/bridge_server_fixture.h"

#include <gtest/gtest.h>
#include <sched.h>

#include "platform/log.h"

namespace tavrin::bridge {
namespace {

// A web process's end of a connection with shared memory, driven by hand: it writes into the
// region whatever a test wants.
struct SharedPeer {
  platform::FileDescriptor socket;
  // Null when the handshake did not bring exactly two descriptors, so tests assert on it before
  // any request.
  std::unique_ptr<SharedRegion> region;
  platform::FileDescriptor doorbell;

  void ring() {
    // The bell takes one eight-byte integer per write, hence the 8 expected back.
    std::uint64_t one = 1;
    EXPECT_EQ(::write(doorbell.get(), &one, sizeof one), 8);
  }
  // Puts `bytes` in the request slot under the given header fields and rings.
  void request(std::string_view bytes, std::uint32_t length, std::uint32_t sequence) {
    // The copy is clamped to the slot, while `length` is stored as given: a test can announce
    // 0xffffffff bytes without itself writing past the region.
    std::memcpy(region->requestSlot(), bytes.data(),
                std::min(bytes.size(), SharedRegion::kSlotSize));
    region->header().requestLength.store(length);
    // Bytes and length go in before the sequence number, and the bell comes last. A server that
    // acts on the new number therefore finds the whole request in place; in another order it could
    // read a half-written one.
    region->header().requestSequence.store(sequence);
    ring();
  }
};

class SharedMemory : public Server {
 protected:
  // Greets, asks for the region, and receives it with its doorbell.
  SharedPeer sharedPeer() {
    SharedPeer peer;
    peer.socket = rawConnection(server->socketPath());
    // Both frames leave in one send, Hello first, because it carries the version and token that
    // introduce the peer before it asks for the region.
    WireWriter greeting;
    greeting.begin(Kind::Hello);
    greeting.u32(protocol::kVersion);
    greeting.text(token);
    greeting.end();
    greeting.begin(Kind::Share);
    greeting.end();
    EXPECT_EQ(::send(peer.socket.get(), greeting.bytes().data(), greeting.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(greeting.size()));
    std::string answers;
    std::vector<platform::FileDescriptor> descriptors;
    queue.runUntil(
        [&] {
          char bytes[64];
          iovec room{bytes, sizeof bytes};
          // Ancillary data is read through cmsghdr pointers, so the buffer needs that type's
          // alignment. It has room for the two descriptors expected: the region and its doorbell.
          alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))];
          msghdr message{};
          message.msg_iov = &room;
          message.msg_iovlen = 1;
          message.msg_control = control;
          // recvmsg overwrites this with the length it received, which is why the whole message is
          // set up afresh on each poll.
          message.msg_controllen = sizeof control;
          ssize_t got = ::recvmsg(peer.socket.get(), &message, MSG_DONTWAIT);
          // Nothing to read yet and a closed socket both count as "not yet"; the five-second limit
          // ends the wait in either case.
          if (got <= 0) return false;
          answers.append(bytes, static_cast<size_t>(got));
          // The payload length divided by the size of an int gives the number of descriptors: two
          // of them make 8 / 4 = 2. They are copied out with memcpy because CMSG_DATA need not be
          // aligned for an int.
          for (cmsghdr* each = CMSG_FIRSTHDR(&message); each; each = CMSG_NXTHDR(&message, each))
            for (size_t i = 0; i < (each->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i) {
              int fd;
              std::memcpy(&fd, CMSG_DATA(each) + i * sizeof(int), sizeof fd);
              descriptors.emplace_back(fd);
            }
          return answers.size() >= 2 * protocol::kHeaderSize;
        },
        std::chrono::seconds(5));
    EXPECT_EQ(answers.size(), 2 * protocol::kHeaderSize);
    // A header is four bytes of length and then the kind. The first answer has no payload and
    // fills bytes 0 to 4, so the second starts at 5 and has its kind at 5 + 4 = 9.
    EXPECT_EQ(answers[9], static_cast<char>(Kind::Shared));
    if (descriptors.size() == 2) {
      // The order is part of the handshake: the region's descriptor comes first, the doorbell's
      // second.
      peer.region = SharedRegion::adopt(std::move(descriptors[0]));
      peer.doorbell = std::move(descriptors[1]);
    }
    // A gtest ASSERT needs a function returning void, so this can only record the failure; callers
    // repeat the check with ASSERT_NE.
    EXPECT_NE(peer.region, nullptr);
    return peer;
  }
};

TEST_F(SharedMemory, CallsAndTheirCallbacksKeepTheirOrder) {
  std::unique_ptr<BridgeClient> client = withClient([&] {
    auto connected = connect();
    if (connected) exchange(*connected, installRequest(pageUrl()), true);
    return connected;
  });
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(client->usesSharedMemory());
  std::uint64_t echo = delegate->handles().handleFor(delegate->object("echo"));
  UtilTool::postCallback(delegate->context(), "first", Json{{"n", 1}});
  // Sends the first callback before any call is made, so it is already on its way when the answers
  // come.
  queue.drain();
  auto fill = [&](size_t length) {
    return callRequest(
        echo, "fill",
        [&](WireWriter& out) {
          out.tag(Tag::Number);
          out.f64(static_cast<double>(length));
        },
        1);
  };
  // A small answer comes through the region, a large one through the large answers' memfd,
  // after the callback sent before it; the client hears of the callback either way and keeps
  // it for later.
  std::vector<Answer> answers = withClient([&] {
    std::vector<Answer> out{exchange(*client, fill(5))};
    // Carries a yes or no out of the lambda as an Answer: Result if the client had noticed the
    // callback by the time the small answer was in, Failure if not.
    out.push_back(Answer{client->hasUnasked() ? Kind::Result : Kind::Failure});
    // The text alone is as long as the slot, so with its framing the answer cannot fit there.
    out.push_back(exchange(*client, fill(SharedRegion::kSlotSize)));
    return out;
  });
  EXPECT_EQ(answers[0].text, "wwwww");
  EXPECT_EQ(answers[1].kind, Kind::Result) << "the client knows a callback came";
  EXPECT_EQ(answers[2].kind, Kind::Result) << answers[2].message;
  // Compared inside EXPECT_TRUE so that a mismatch prints the size and not the whole text.
  EXPECT_TRUE(answers[2].text == std::string(SharedRegion::kSlotSize, 'w'))
      << "a text of " << answers[2].text.size() << " bytes";
  UtilTool::postCallback(delegate->context(), "second", Json{{"n", 2}});
  queue.drain();
  std::vector<BridgeClient::Evaluation> scripts;
  EXPECT_TRUE(queue.runUntil([&] { return client->takeUnasked(scripts) && scripts.size() == 2; },
                             std::chrono::seconds(5)));
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0].script, R"(first({"n":1});)");
  EXPECT_EQ(scripts[1].script, R"(second({"n":2});)");
}

TEST_F(SharedMemory, APeerThatWritesNonsenseIsDroppedAndOthersAreServed) {
  // Well formed, but it names an operation that does not exist. The server must answer it with a
  // Failure and keep the connection, unlike the malformed requests below.
  WireWriter sound = callRequest(WebViewDelegate::kRootHandle, "noSuchOperation", {}, 0);
  WireWriter hello;
  hello.begin(Kind::Hello);
  hello.u32(protocol::kVersion);
  hello.text(token);
  hello.end();
  WireWriter install;
  install.begin(Kind::Install);
  install.u64(1);
  install.end();
  std::string soundBytes(sound.bytes());
  // Two valid frames under one length: the request must hold a single call and nothing after it.
  std::string callThenInstall = soundBytes + std::string(install.bytes());
  std::string truncated = soundBytes;
  truncated[0] = static_cast<char>(truncated[0] + 1);  // announces one byte more than it has
  struct Case {
    const char* what;
    std::string bytes;
    // Length and sequence are set apart from the bytes, so each case can break one of them and
    // leave the rest sound.
    std::uint32_t length;
    std::uint32_t sequence;
  };
  const std::uint32_t slot = SharedRegion::kSlotSize;
  // A fresh region expects sequence 1 first, so 2 counts as skipped. The frame cases announce the
  // true number of bytes and fail on what the bytes say.
  const std::vector<Case> cases = {
      {"a length beyond the slot", soundBytes, slot + 1, 1},
      {"the largest length", soundBytes, 0xffffffffu, 1},
      {"a length shorter than a header", soundBytes, 3, 1},
      {"a skipped sequence number", soundBytes, static_cast<std::uint32_t>(soundBytes.size()), 2},
      {"a frame longer than the request", truncated, static_cast<std::uint32_t>(truncated.size()),
       1},
      {"a frame that is not a call", std::string(hello.bytes()),
       static_cast<std::uint32_t>(hello.size()), 1},
      {"a call followed by an install", callThenInstall,
       static_cast<std::uint32_t>(callThenInstall.size()), 1},
  };
  for (const Case& each : cases) {
    // Each case needs a connection of its own, since the server closes it.
    SharedPeer peer = sharedPeer();
    ASSERT_NE(peer.region, nullptr) << each.what;
    peer.request(each.bytes, each.length, each.sequence);
    EXPECT_TRUE(
        queue.runUntil([&] { return closedByPeer(peer.socket.get()); }, std::chrono::seconds(5)))
        << each.what;
    // Still 0, the starting value: the peer was dropped without an answer being published.
    EXPECT_EQ(peer.region->header().answerSequence.load(), 0u) << each.what << ": answered";
  }
  // The sound request is answered, through the region; a ring without a new request is not.
  SharedPeer peer = sharedPeer();
  ASSERT_NE(peer.region, nullptr);
  peer.request(soundBytes, static_cast<std::uint32_t>(soundBytes.size()), 1);
  EXPECT_TRUE(queue.runUntil([&] { return peer.region->header().answerSequence.load() == 1; },
                             std::chrono::seconds(5)));
  std::uint32_t length = peer.region->header().answerLength.load();
  // Checked before the length is used to view the slot, which would otherwise reach past its end.
  ASSERT_LE(length, SharedRegion::kSlotSize);
  Answer answer = decode(static_cast<Kind>(peer.region->answerSlot()[4]),
                         std::string_view(peer.region->answerSlot() + 5, length - 5));
  EXPECT_EQ(answer.kind, Kind::Failure);
  peer.ring();
  // The condition is never true, so this runs the queue for the full 100 ms and gives a wrong
  // second answer or a disconnect time to show.
  queue.runUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_FALSE(closedByPeer(peer.socket.get()));
  EXPECT_EQ(peer.region->header().answerSequence.load(), 1u);
}

// A peer that did not ask for the large answers' memfd gets an answer larger than the slot
// over the socket, as before there was one.
TEST_F(SharedMemory, ALargeAnswerToAPeerWithoutTheMemfdFollowsOverTheSocket) {
  SharedPeer peer = sharedPeer();
  ASSERT_NE(peer.region, nullptr);
  // The next whole frame on the peer's socket.
  std::string received;
  // Returns an empty string if no whole frame arrives within five seconds. Bytes beyond the frame
  // stay in `received` for the next call, since one recv may bring the end of one frame and the
  // start of another.
  auto nextFrame = [&]() -> std::string {
    queue.runUntil(
        [&] {
          char bytes[65536];
          ssize_t got = ::recv(peer.socket.get(), bytes, sizeof bytes, MSG_DONTWAIT);
          if (got > 0) received.append(bytes, static_cast<size_t>(got));
          auto length = WireReader::completeFrame(received);
          return length && *length > 0;
        },
        std::chrono::seconds(5));
    auto length = WireReader::completeFrame(received);
    if (!length || *length == 0) return {};
    std::string frame = received.substr(0, *length);
    received.erase(0, *length);
    return frame;
  };
  WireWriter install = installRequest(pageUrl());
  ASSERT_EQ(::send(peer.socket.get(), install.bytes().data(), install.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(install.size()));
  // The install's answer has to be taken off the socket here, or the later nextFrame would return
  // it in place of the large answer.
  ASSERT_FALSE(nextFrame().empty());
  std::uint64_t echo = delegate->handles().handleFor(delegate->object("echo"));
  WireWriter call = callRequest(
      echo, "fill",
      [&](WireWriter& out) {
        out.tag(Tag::Number);
        out.f64(static_cast<double>(SharedRegion::kSlotSize));
      },
      1);
  // The install went over the socket and does not count in the region's numbering, so this first
  // request through the region is number 1.
  peer.request(call.bytes(), static_cast<std::uint32_t>(call.size()), 1);
  EXPECT_TRUE(queue.runUntil([&] { return peer.region->header().answerSequence.load() == 1; },
                             std::chrono::seconds(5)));
  // In place of a length the header holds a marker that sends the peer to its socket; the sequence
  // number still advances to show that the call was answered.
  EXPECT_EQ(peer.region->header().answerLength.load(), SharedRegion::kAnswerOnSocket);
  std::string frame = nextFrame();
  ASSERT_GT(frame.size(), protocol::kHeaderSize);
  Answer answer = decode(static_cast<Kind>(frame[4]), std::string_view(frame).substr(5));
  EXPECT_EQ(answer.kind, Kind::Result) << answer.message;
  EXPECT_TRUE(answer.text == std::string(SharedRegion::kSlotSize, 'w'))
      << "a text of " << answer.text.size() << " bytes";
}

// Callbacks that fit the ring go through it and the rest over the socket (one larger than the
// ring, and those sent while the ring is full); the client hands them over as they were sent,
// with the grants among them in force.
TEST_F(SharedMemory, CallbacksThroughTheRingAndTheSocketKeepTheirOrder) {
  // Declared before the client, which is given a pointer to it, so that it is destroyed after the
  // client.
  GrantedFiles granted;
  std::unique_ptr<BridgeClient> client = withClient([&] {
    auto connected = connect();
    if (connected) exchange(*connected, installRequest(pageUrl()), true);
    return connected;
  });
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(client->usesSharedMemory());
  ASSERT_GE(client->bellFd(), 0) << "the client takes unasked frames through the ring";
  client->setGrantedFiles(&granted);
  const BridgeObjectContext& context = delegate->context();
  // One byte more than the whole ring, so it cannot fit even when the ring is empty.
  const std::string large(SharedRegion::kRingSize + 1, 'L');
  // With the script around it each takes more than a fifth of the ring, so at most four fit
  // unread. The twelve posted below come to over 2.4 rings and must spill to the socket.
  const std::string medium(SharedRegion::kRingSize / 5, 'M');
  std::vector<std::string> sent;
  auto post = [&](const std::string& text) {
    UtilTool::postCallback(context, "cb", Json{{"n", sent.size()}, {"text", text}});
    // `n` is read before push_back grows the list, so the expected script carries the same number
    // as the callback just posted.
    sent.push_back(UtilTool::callbackScript("cb", Json{{"n", sent.size()}, {"text", text}}));
  };
  post("small");
  post(large);
  post("after the large one");
  // Posted between callbacks, so the grant has to travel in the same stream as the scripts.
  context.scripts->grantFileLoad(*fixture.webView, "/data/granted.png");
  for (int i = 0; i < 12; ++i) post(medium);
  post("last");
  queue.drain();
  std::vector<BridgeClient::Evaluation> scripts;
  EXPECT_TRUE(
      queue.runUntil([&] { return client->takeUnasked(scripts) && scripts.size() >= sent.size(); },
                     std::chrono::seconds(10)));
  ASSERT_EQ(scripts.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i)
    EXPECT_TRUE(scripts[i].script == sent[i]) << "callback " << i << " out of order";
  EXPECT_TRUE(granted.allows(fixture.webView->pageId(), "file:///data/granted.png"));
}

// Holds the calling thread, and the threads it starts, to one of the cores it may use.
class OneCore {
 public:
  // Keeps the lowest core allowed: with cores 2 and 3 permitted, the mask becomes just 2. New
  // threads inherit their creator's mask, so the object must exist before the threads it is meant
  // to hold.
  OneCore() {
    CPU_ZERO(&before_);
    ::sched_getaffinity(0, sizeof before_, &before_);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &before_)) {
        CPU_SET(cpu, &one);
        break;
      }
    ::sched_setaffinity(0, sizeof one, &one);
  }
  // Pid 0 means the calling thread, so the object has to be destroyed on the thread that made it.
  ~OneCore() { ::sched_setaffinity(0, sizeof before_, &before_); }
  OneCore(const OneCore&) = delete;
  OneCore& operator=(const OneCore&) = delete;

 private:
  cpu_set_t before_;
};

// On one core the application serves a caller's calls back to back, without rings: each call
// still gets its own answer, and the callbacks posted by the calls come in order after them.
TEST_F(SharedMemory, CallsServedBackToBackOnOneCoreKeepTheirAnswersAndCallbacks) {
  // Taken before the client connects, so that threads started from here on share the one core.
  OneCore oneCore;
  log::SystemLogCapture log;
  std::unique_ptr<BridgeClient> client = withClient([&] {
    auto connected = connect();
    if (connected) exchange(*connected, installRequest(pageUrl()), true);
    return connected;
  });
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(client->usesSharedMemory());
  std::uint64_t echo = delegate->handles().handleFor(delegate->object("echo"));
  auto fill = [&](size_t length) {
    return callRequest(
        echo, "fill",
        [&](WireWriter& out) {
          out.tag(Tag::Number);
          out.f64(static_cast<double>(length));
        },
        1);
  };
  auto callBack = [&](size_t n) {
    return callRequest(
        echo, "callBack_",
        [&](WireWriter& out) {
          out.tag(Tag::Text);
          out.text(R"({"callback":"cb)" + std::to_string(n) + R"("})");
        },
        1);
  };
  constexpr size_t kCalls = 3000;
  std::vector<std::string> wrong = withClient([&] {
    std::vector<std::string> out;
    for (size_t i = 0; i < kCalls; ++i) {
      // Calls 0, 100, 200 and so on post a callback, 30 in all. The others ask for i % 300
      // letters, so neighbouring calls expect different lengths and an answer given to the wrong
      // call shows: call 1205 must get five.
      Answer answer = exchange(*client, i % 100 == 0 ? callBack(i) : fill(i % 300));
      if (i % 100 != 0 && answer.text != std::string(i % 300, 'w'))
        out.push_back("call " + std::to_string(i) + ": " + answer.message);
    }
    return out;
  });
  // gtest evaluates the streamed message only on failure, so wrong[0] is read only when there is
  // an entry.
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong answers, the first " << wrong[0];
  EXPECT_TRUE(log.contains("served back to back"));
  std::vector<BridgeClient::Evaluation> scripts;
  EXPECT_TRUE(
      queue.runUntil([&] { return client->takeUnasked(scripts) && scripts.size() >= kCalls / 100; },
                     std::chrono::seconds(10)));
  ASSERT_EQ(scripts.size(), kCalls / 100);
  // Script i comes from call i * 100: for i = 3 it is cb300({"success":true});
  for (size_t i = 0; i < scripts.size(); ++i)
    EXPECT_EQ(scripts[i].script, "cb" + std::to_string(i * 100) + R"(({"success":true});)");
}

TEST_F(SharedMemory, ACallerWhoseApplicationIsGoneStopsWaiting) {
  std::unique_ptr<BridgeClient> client = withClient([&] {
    auto connected = connect();
    if (connected) exchange(*connected, installRequest(pageUrl()), true);
    return connected;
  });
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(client->usesSharedMemory());
  // The application goes away without answering: its socket closes.
  server.reset();
  // The handle and operation do not matter, as nobody is left to answer. The exchange must return
  // with an error and not wait on the region for a sequence number that will not come.
  Answer answer = exchange(*client, callRequest(WebViewDelegate::kRootHandle, "x", {}, 0));
  EXPECT_EQ(answer.message, "connection failed");
  EXPECT_FALSE(client->isOpen());
}

}  // namespace
}  // namespace tavrin::bridge
