// The local HTTP server answers only requests that name it: requests written byte for byte
// over a loopback socket, with the Host headers and request targets that browsers, tools and
// a page of a rebound foreign name send.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/file_descriptor.h"
#include "server/http_server.h"
#include "server/my_http_connection.h"
#include "server/served_host_names.h"
#include "tests/unit/temporary_folder.h"

namespace tavrin::server {
namespace {

using Clock = std::chrono::steady_clock;

// Sends `request` as it is written and reads the answer until the server closes.
std::string exchange(uint16_t port, const std::string& request) {
  platform::FileDescriptor client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // Without a limit a server that did not close would hang the test; after 30 seconds without data
  // recv fails and the loop below ends.
  timeval limit{30, 0};
  setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failed connection gives an empty answer, which statusOf reads as 0, a status no case
  // expects.
  if (::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return "";
  // MSG_NOSIGNAL turns a peer that has already closed into an error return; SIGPIPE would end the
  // whole test program. A request this short is expected to go out in one call, so a partial send
  // counts as a failure.
  if (::send(client.get(), request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size()))
    return "";
  // Nothing more comes: a kept-alive connection is closed after its one answer.
  ::shutdown(client.get(), SHUT_WR);
  std::string answer;
  char chunk[4096];
  // Ends at 0, when the server has closed, and at -1, on an error or the time limit; what came
  // before is still returned.
  for (ssize_t got; (got = ::recv(client.get(), chunk, sizeof chunk, 0)) > 0;)
    answer.append(chunk, static_cast<size_t>(got));
  return answer;
}

// The status code of an answer ("HTTP/1.1 421 Misdirected Request"), or 0.
int statusOf(const std::string& answer) {
  if (!answer.starts_with("HTTP/")) return 0;
  // In "HTTP/1.1 421 Misdirected Request" the first space is at index 8, so atoi starts at index 9
  // and stops at the next space with 421.
  return std::atoi(answer.c_str() + answer.find(' ') + 1);
}

class HttpHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before the server starts. The test below looks for this text in refusals.
    std::ofstream(folder.path() / "page.html") << "<p>page</p>";
    server.setConnectionClass<MyHTTPConnection>();
    server.setDocumentRoot(folder.path());
    std::optional<std::string> error = server.start();
    ASSERT_FALSE(error) << *error;
    port = std::to_string(server.listeningPort());
    // A port number that is valid but not the server's: 40000 gives 40001, and 65535 gives 1
    // because 65536 is no port.
    otherPort = std::to_string(server.listeningPort() == 65535 ? 1 : server.listeningPort() + 1);
  }

  test::TemporaryFolder folder;
  HttpServer server;
  std::string port;
  std::string otherPort;
};

TEST_F(HttpHostTest, OnlyRequestsThatNameTheServerAreAnswered) {
  struct Case {
    std::string request;
    int status;
  };
  // Each header brings its own line end and the last one here closes the header block, so an empty
  // text gives a request without a Host.
  auto get = [](const std::string& headers) {
    return "GET /page.html HTTP/1.1\r\n" + headers + "\r\n";
  };
  // Three outcomes are told apart: 200 when host and port name this server, 421 when a well-formed
  // host or port is another's, and 400 when the Host is malformed, repeated or absent from an
  // HTTP/1.1 request. A host without a port means port 80 in HTTP, so plain localhost gets 421
  // here.
  const Case cases[] = {
      {get("Host: 127.0.0.1:" + port + "\r\n"), 200},
      {get("Host: [::1]:" + port + "\r\n"), 200},
      {get("Host: [0:0:0:0:0:0:0:1]:" + port + "\r\n"), 200},
      {get("Host: localhost:" + port + "\r\n"), 200},
      {get("Host: LOCALHOST:" + port + "\r\n"), 200},
      // The same name written as a full name; resolvers answer loopback for it as well.
      {get("Host: localhost.:" + port + "\r\n"), 200},
      {get("Host: localhost..:" + port + "\r\n"), 421},
      {get("Host: 127.0.0.1.:" + port + "\r\n"), 421},
      {get("Host: 127.1:" + port + "\r\n"), 421},
      {get("Host: localhost\r\n"), 421},
      {get("Host: localhost:\r\n"), 421},
      {get("Host: localhost:0" + port + "\r\n"), 421},
      {get("Host: 127.0.0.1:" + otherPort + "\r\n"), 421},
      {get("Host: evil.example:" + port + "\r\n"), 421},
      {get("Host: 127.0.0.1.evil.example:" + port + "\r\n"), 421},
      {get("Host: localhost.evil.example:" + port + "\r\n"), 421},
      {get("Host: user@localhost:" + port + "\r\n"), 400},
      {get("Host: localhost:" + port + "@evil.example\r\n"), 400},
      {get("Host: local host:" + port + "\r\n"), 400},
      {get("Host: [::1:" + port + "\r\n"), 400},
      {get("Host: [evil.example]:" + port + "\r\n"), 400},
      {get("Host:\r\n"), 400},
      {get(""), 400},
      {get("Host: localhost:" + port + "\r\nHost: localhost:" + port + "\r\n"), 400},
      {get("Host: localhost:" + port + "\r\nHost: evil.example:" + port + "\r\n"), 400},
      // HTTP/1.0 clients may send no Host; browsers always send one.
      {"GET /page.html HTTP/1.0\r\n\r\n", 200},
      {"GET /page.html HTTP/1.0\r\nHost: evil.example:" + port + "\r\n\r\n", 421},
      // An absolute target names the host in place of the header.
      {"GET http://evil.example/page.html HTTP/1.1\r\nHost: localhost:" + port + "\r\n\r\n", 421},
      {"GET http://localhost:" + port + "/page.html HTTP/1.1\r\nHost: localhost:" + port +
           "\r\n\r\n",
       200},
      {"GET http://localhost:" + port + "/page.html HTTP/1.1\r\nHost: evil.example:" + port +
           "\r\n\r\n",
       200},
      {"GET http://user@localhost:" + port + "/page.html HTTP/1.1\r\nHost: localhost:" + port +
           "\r\n\r\n",
       400},
      {"GET http://localhost:" + port + "/page.html HTTP/1.1\r\n\r\n", 400},
      // Every method is refused alike.
      {"POST /page.html HTTP/1.1\r\nHost: evil.example:" + port + "\r\nContent-Length: 2\r\n\r\nab",
       421},
      {"HEAD /page.html HTTP/1.1\r\nHost: evil.example:" + port + "\r\n\r\n", 421},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.request);
    std::string answer = exchange(server.listeningPort(), each.request);
    EXPECT_EQ(statusOf(answer), each.status) << answer;
    // A refusal has to keep the page's content out of its body as well, whatever its status.
    if (each.status != 200) {
      EXPECT_EQ(answer.find("<p>page</p>"), std::string::npos);
    }
  }
}

TEST(ServedHostNames, ThePublishedHostNameIsServedWhilePublished) {
  ServedHostNames names(8080, {{AF_INET6, "::1"}, {AF_INET, "127.0.0.1"}});
  using Verdict = ServedHostNames::Verdict;
  EXPECT_EQ(names.judge("machine.local:8080"), Verdict::OtherHost);
  names.setPublishedHostName("machine.local");
  // Once published, the name matches in any letter case and with one dot at its end, but the port
  // must agree, and neither its first label alone nor a longer name that ends in it will do.
  const std::pair<const char*, Verdict> cases[] = {
      {"machine.local:8080", Verdict::Served},         {"MACHINE.Local:8080", Verdict::Served},
      {"machine.local.:8080", Verdict::Served},        {"machine.local:8081", Verdict::OtherHost},
      {"machine.local", Verdict::OtherHost},           {"machine:8080", Verdict::OtherHost},
      {"evil.machine.local:8080", Verdict::OtherHost}, {"localhost:8080", Verdict::Served},
  };
  for (const auto& [authority, verdict] : cases)
    EXPECT_EQ(names.judge(authority), verdict) << authority;
  // While the daemon changes its host name, the old one names this server no longer.
  names.setPublishedHostName("");
  EXPECT_EQ(names.judge("machine.local:8080"), Verdict::OtherHost);
}

TEST(HttpServer, AnswersUnderTheHostNameItIsPublishedUnder) {
  test::TemporaryFolder folder;
  std::ofstream(folder.path() / "page.html") << "<p>page</p>";
  HttpServer server;
  server.setType("_http._tcp.");
  // The process id keeps two test runs on one network from asking for the same name.
  server.setName("TavrinHostTest" + std::to_string(getpid()));
  server.setDocumentRoot(folder.path());
  ASSERT_FALSE(server.start());
  const ServicePublisher* publisher = server.publisher();
  ASSERT_NE(publisher, nullptr);
  // start() can return while the registration is still going on, so the state is polled.
  // Unavailable skips the test, but a state still at Registering after 20 seconds fails the
  // assertion below.
  Clock::time_point limit = Clock::now() + std::chrono::seconds(20);
  while (publisher->state() == ServicePublisher::State::Registering && Clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (publisher->state() == ServicePublisher::State::Unavailable)
    GTEST_SKIP() << "the published host name not tested: " << publisher->problem()
                 << " (it needs avahi-daemon on a system D-Bus)";
  ASSERT_EQ(publisher->state(), ServicePublisher::State::Established) << publisher->problem();
  std::string host = publisher->hostName() + ":" + std::to_string(server.listeningPort());
  ASSERT_FALSE(publisher->hostName().empty());
  // The request goes to the loopback address and carries the published name in its Host header
  // alone, so the test needs no name lookup.
  std::string answer =
      exchange(server.listeningPort(), "GET /page.html HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
  EXPECT_EQ(statusOf(answer), 200) << answer;
}

}  // namespace
}  // namespace tavrin::server
