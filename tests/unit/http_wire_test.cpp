// The local HTTP server's answers byte for byte, headers and bodies, as a client on a loopback
// socket receives them; and the answers for a file that changes on disk between requests of
// one kept-alive connection, both for a file just written and for one the server keeps open.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/file_descriptor.h"
#include "server/http_server.h"
#include "server/my_http_connection.h"
#include "tests/unit/temporary_folder.h"

namespace tavrin::server {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Gives back an invalid descriptor when the connection fails, so callers check valid() before
// using it.
platform::FileDescriptor connectTo(uint16_t port) {
  platform::FileDescriptor client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // Thirty seconds without data makes recv fail, so a server that stalls ends in a failed
  // comparison instead of a test that hangs.
  timeval limit{30, 0};
  setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return {};
  return client;
}

// Makes a single send and counts a partial one as failure. MSG_NOSIGNAL turns a write to a closed
// connection into an error return; a SIGPIPE would end the whole process, and the server runs in
// it too.
bool sendAll(int client, const std::string& text) {
  return ::send(client, text.data(), text.size(), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(text.size());
}

// Exactly `length` bytes, or fewer when the server closes or stalls first.
std::string receive(int client, size_t length) {
  std::string answer(length, '\0');
  size_t got = 0;
  while (got < length) {
    ssize_t part = ::recv(client, answer.data() + got, length - got, 0);
    // Zero means the server closed the connection, a negative value an error or the receive
    // timeout. Either way the bytes received so far are kept.
    if (part <= 0) break;
    got += static_cast<size_t>(part);
  }
  // Cuts off the unused zero bytes, so a short answer differs from the expected one in length as
  // well.
  answer.resize(got);
  return answer;
}

// Sends `requests` as written and reads every answer until the server closes.
std::string exchange(uint16_t port, const std::string& requests) {
  platform::FileDescriptor client = connectTo(port);
  // The empty string stands for a failed connection or send; no case expects an empty answer.
  // Shutting down the sending side afterwards tells the server that no more requests follow, which
  // lets a kept-alive connection end and the loop below finish.
  if (!client.valid() || !sendAll(client.get(), requests)) return "";
  ::shutdown(client.get(), SHUT_WR);
  std::string answer;
  char chunk[4096];
  for (ssize_t got; (got = ::recv(client.get(), chunk, sizeof chunk, 0)) > 0;)
    answer.append(chunk, static_cast<size_t>(got));
  return answer;
}

class HttpWireTest : public ::testing::Test {
 protected:
  static constexpr const char* kOctets = "application/octet-stream";

  void SetUp() override {
    publicFolder = folder.path() / "public";
    fs::create_directory(publicFolder);
    // A NUL, bytes that are not UTF-8 and markup in a file's body.
    write("bin.dat", binary);
    write("style.css", "body { }");
    write("empty.txt", "");
    // Lands beside the public folder, not in it. The file really exists, so a 404 for it shows a
    // refusal and not just a missing file.
    write(fs::path("..") / "secret.txt", "secret");
    server.setConnectionClass<MyHTTPConnection>();
    server.setDocumentRoot(publicFolder);
    std::optional<std::string> error = server.start();
    // A fatal failure here keeps the test body from running against a server that did not start.
    ASSERT_FALSE(error) << *error;
    // The port is asked for after start(), once the server is listening. The cases expect a 421
    // for a Host that names another place, so ordinary HTTP/1.1 requests carry this line.
    host = "Host: localhost:" + std::to_string(server.listeningPort()) + "\r\n";
  }

  void write(const fs::path& name, const std::string& bytes) {
    // The stream is a temporary, so the file is flushed and closed when the statement ends, before
    // any request can follow. An existing file is truncated and refilled in place and stays the
    // same file on disk.
    std::ofstream(publicFolder / name, std::ios::binary) << bytes;
  }

  // The header the server writes for a file of `length` bytes.
  static std::string fileHeader(const std::string& statusLine, const std::string& type,
                                size_t length, const std::string& connection = "",
                                const std::string& contentRange = "") {
    // The order of the lines is part of what is compared. `connection` and `contentRange` must
    // bring their own line ending; left empty, they add no line.
    return statusLine + "\r\n" + connection + "Content-Type: " + type +
           "\r\nAccept-Ranges: bytes\r\n" + contentRange +
           "Content-Length: " + std::to_string(length) + "\r\n\r\n";
  }

  // Declared before the server, so it is destroyed after it.
  test::TemporaryFolder folder;
  fs::path publicFolder;
  // The s suffix keeps the length of the literal; as a plain C string it would end at the NUL,
  // after one byte instead of eight.
  const std::string binary = "a\0b\xff\xfe<p>"s;
  HttpServer server;
  std::string host;
};

TEST_F(HttpWireTest, AnswersAreWrittenByteForByte) {
  const std::string ok11 = "HTTP/1.1 200 OK";
  const std::string ok10 = "HTTP/1.0 200 OK";
  const std::string close = "Connection: close\r\n";
  // Headers only: the GET cases append the nine bytes of the body, while the HEAD case expects the
  // same Content-Length with nothing after it.
  const std::string notFound =
      "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n"
      "Content-Length: 9\r\n\r\n";
  struct Case {
    std::string request;
    std::string answer;
  };
  const Case cases[] = {
      {"GET /bin.dat HTTP/1.1\r\n" + host + "\r\n", fileHeader(ok11, kOctets, 8) + binary},
      {"GET /bin.dat HTTP/1.0\r\n\r\n", fileHeader(ok10, kOctets, 8) + binary},
      {"GET /bin.dat HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
       fileHeader(ok10, kOctets, 8, "Connection: keep-alive\r\n") + binary},
      {"GET /style.css HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n",
       fileHeader(ok11, "text/css", 8, close) + "body { }"},
      {"HEAD /style.css HTTP/1.1\r\n" + host + "\r\n", fileHeader(ok11, "text/css", 8)},
      {"HEAD /style.css HTTP/1.0\r\n\r\n", fileHeader(ok10, "text/css", 8)},
      {"GET /bin.dat HTTP/1.1\r\n" + host + "Range: bytes=1-3\r\n\r\n",
       fileHeader("HTTP/1.1 206 Partial Content", kOctets, 3, "",
                  "Content-Range: bytes 1-3/8\r\n") +
           binary.substr(1, 3)},
      {"GET /bin.dat HTTP/1.1\r\n" + host + "Range: bytes=9-\r\n\r\n",
       fileHeader("HTTP/1.1 416 Range Not Satisfiable", kOctets, 0, "",
                  "Content-Range: bytes */8\r\n")},
      {"GET /empty.txt HTTP/1.1\r\n" + host + "\r\n", fileHeader(ok11, "text/plain", 0)},
      {"GET /nothing HTTP/1.1\r\n" + host + "\r\n", notFound + "Not Found"},
      {"HEAD /nothing HTTP/1.1\r\n" + host + "\r\n", notFound},
      {"GET /../secret.txt HTTP/1.1\r\n" + host + "\r\n", notFound + "Not Found"},
      {"GET /bin.dat HTTP/1.1\r\nHost: evil.example:1\r\n\r\n",
       "HTTP/1.1 421 Misdirected Request\r\nConnection: close\r\nContent-Type: text/plain\r\n"
       "Content-Length: 19\r\n\r\nMisdirected Request"},
      {"GARBAGE\r\n\r\n",
       "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Type: text/plain\r\n"
       "Content-Length: 11\r\n\r\nBad Request"},
      // Requests sent together are answered in turn on the one connection.
      {"GET /bin.dat HTTP/1.1\r\n" + host + "\r\nHEAD /bin.dat HTTP/1.1\r\n" + host +
           "\r\nGET /style.css HTTP/1.1\r\n" + host + "\r\n",
       fileHeader(ok11, kOctets, 8) + binary + fileHeader(ok11, kOctets, 8) +
           fileHeader(ok11, "text/css", 8) + "body { }"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.request);
    EXPECT_EQ(exchange(server.listeningPort(), each.request), each.answer);
  }
}

TEST_F(HttpWireTest, AFileChangedOnDiskIsServedAsItIsNow) {
  platform::FileDescriptor client = connectTo(server.listeningPort());
  ASSERT_TRUE(client.valid());
  auto ask = [&](const std::string& expected) {
    EXPECT_TRUE(sendAll(client.get(), "GET /style.css HTTP/1.1\r\n" + host + "\r\n"));
    // Reads just as many bytes as expected, because the connection stays open and reading until it
    // closes would wait for the timeout. Surplus bytes would stay in the socket and spoil the next
    // answer.
    return receive(client.get(), expected.size()) == expected;
  };
  const std::string before = fileHeader("HTTP/1.1 200 OK", "text/css", 8) + "body { }";
  EXPECT_TRUE(ask(before));
  EXPECT_TRUE(ask(before));
  // Rewritten in place with the same length, then with another length.
  write("style.css", "p { x; }");
  EXPECT_TRUE(ask(fileHeader("HTTP/1.1 200 OK", "text/css", 8) + "p { x; }"));
  write("style.css", "a { color: blue; }");
  EXPECT_TRUE(ask(fileHeader("HTTP/1.1 200 OK", "text/css", 18) + "a { color: blue; }"));
  // Replaced by another file, renamed over it.
  write("new.css", "i { }");
  // The name now leads to a different file, where the two rewrites above changed the same one.
  fs::rename(publicFolder / "new.css", publicFolder / "style.css");
  EXPECT_TRUE(ask(fileHeader("HTTP/1.1 200 OK", "text/css", 5) + "i { }"));
  // Replaced by a link to a file outside the folder: refused, and the old bytes are not sent.
  fs::remove(publicFolder / "style.css");
  fs::create_symlink(folder.path() / "secret.txt", publicFolder / "style.css");
  const std::string refused =
      "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n\r\nNot Found";
  EXPECT_TRUE(ask(refused));
  // Removed.
  fs::remove(publicFolder / "style.css");
  EXPECT_TRUE(ask(refused));
}

// Whether this process (the server's) holds `path` open.
bool isHeldOpen(const fs::path& path) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd", error)) {
    std::error_code unreadable;
    // Each entry is a link to what the descriptor has open. One that cannot be read gives an empty
    // path, which matches nothing. A deleted file's link no longer reads as its plain path, so the
    // check belongs before the files are changed.
    if (fs::read_symlink(entry.path(), unreadable) == path) return true;
  }
  return false;
}

TEST_F(HttpWireTest, FilesKeptOpenAreServedAsTheyAreNow) {
  const std::string before = "body { }";
  for (const char* name : {"kept.css", "same.css", "longer.css", "renamed.css", "linked.css",
                           "removed.css", "private.css"})
    write(name, before);
  // The server keeps open only files whose status has not changed for a while.
  fs::file_time_type written = fs::last_write_time(publicFolder / "kept.css");
  while (fs::file_time_type::clock::now() < written + std::chrono::seconds(3))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

  // Connected after the wait, so the connection does not sit idle through it.
  platform::FileDescriptor client = connectTo(server.listeningPort());
  ASSERT_TRUE(client.valid());
  auto ask = [&](const std::string& name, const std::string& expected) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(sendAll(client.get(), "GET /" + name + " HTTP/1.1\r\n" + host + "\r\n"));
    EXPECT_EQ(receive(client.get(), expected.size()), expected);
  };
  auto found = [](const std::string& body) {
    return fileHeader("HTTP/1.1 200 OK", "text/css", body.size()) + body;
  };
  const std::string refused =
      "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n\r\nNot Found";
  for (const char* name : {"kept.css", "same.css", "longer.css", "renamed.css", "linked.css",
                           "removed.css", "private.css"}) {
    // Asked for twice while unchanged, so the server can open the file and then answer from what
    // it kept.
    ask(name, found(before));
    ask(name, found(before));
  }
  // Without a file held open the checks below could pass without touching the case they are for,
  // so the test stops here.
  ASSERT_TRUE(isHeldOpen(publicFolder / "kept.css")) << "nothing here tests files kept open";

  // All changes come before the next request, so each file is asked for again only after it has
  // changed. In a file rewritten in place, an open descriptor sees the new bytes, but a remembered
  // length would be stale: 8 for longer.css, which now has 18.
  write("same.css", "p { x; }");
  write("longer.css", "a { color: blue; }");
  write("new.css", "i { }");
  // A descriptor opened earlier still reads the old file after a rename over it or a removal, so
  // the old "body { }" would remain available to a server that did not look at the name again.
  fs::rename(publicFolder / "new.css", publicFolder / "renamed.css");
  fs::remove(publicFolder / "linked.css");
  fs::create_symlink(folder.path() / "secret.txt", publicFolder / "linked.css");
  fs::remove(publicFolder / "removed.css");
  // Permissions are checked when a file is opened, so a descriptor already held could still read
  // this one.
  fs::permissions(publicFolder / "private.css", fs::perms::owner_write);
  // The untouched file shows that the changes to its neighbours leave its answer alone.
  ask("kept.css", found(before));
  ask("same.css", found("p { x; }"));
  ask("longer.css", found("a { color: blue; }"));
  ask("renamed.css", found("i { }"));
  ask("linked.css", refused);
  ask("removed.css", refused);
  // What the server may no longer read is not sent (root reads it all the same).
  if (::geteuid() != 0) ask("private.css", refused);
}

}  // namespace
}  // namespace tavrin::server
