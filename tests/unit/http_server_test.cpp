// The local HTTP server driven by a real client (curl as a child process) over loopback.
#include "server/http_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <spdlog/sinks/ostream_sink.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "app/app_delegate.h"
#include "platform/headless/headless_platform.h"
#include "platform/log.h"
#include "server/avahi_library.h"
#include "server/computer_name.h"
#include "server/my_http_connection.h"
#include "tests/unit/temporary_folder.h"
#include "tests/unit/test_bundle.h"

// POSIX leaves this declaration to the program; posix_spawnp is given it so that the child runs in
// the test's own environment.
extern char** environ;
using namespace tavrin::server;

namespace tavrin::app {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kStory =
    "<br/><br/>I'll tell you a story     <br/>About Jack a Nory;        <br/>And now my story's "
    "begun; <br/>I'll tell you another     <br/>Of Jack and his brother,  <br/>And now my story "
    "is done. <br/>";

// What a child process printed on its standard output, and how it ended.
struct ProcessResult {
  // Stays at -1 when the child could not be started or was ended by a signal.
  int exitCode = -1;
  std::string output;
};

ProcessResult runProcess(const std::vector<std::string>& arguments) {
  int pipeEnds[2];
  // O_CLOEXEC keeps both ends out of the child; the copy that adddup2 makes on standard output
  // does not carry the flag and is the one the child writes to.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to go before the loop, or read would not report the end of the
  // output.
  close(pipeEnds[1]);
  ProcessResult result;
  char chunk[4096];
  // Read to the end before waiting: a child with more output than the pipe holds would block in
  // its write and not exit.
  for (ssize_t got; (got = read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
    result.output.append(chunk, static_cast<size_t>(got));
  close(pipeEnds[0]);
  if (spawned != 0) return result;
  int status = 0;
  waitpid(child, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// One answer as curl saw it.
struct Reply {
  int curlExit = -1;
  int status = 0;
  std::string headers;
  std::string body;
  Clock::time_point finished;

  // The value of the last header `name` (any case), or none.
  std::optional<std::string> header(const std::string& name) const {
    // The name must stand at the start of a line, so Length does not match inside Content-Length.
    // It goes into the pattern as it is, which suits names without regex signs. Group 2 is the
    // value up to the line end.
    std::regex pattern("(^|\r\n)" + name + ":[ \t]*([^\r\n]*)", std::regex::icase);
    std::optional<std::string> found;
    // Keeps the last match, since curl writes the header blocks of interim answers to the same
    // file before the final one.
    for (auto match = std::sregex_iterator(headers.begin(), headers.end(), pattern);
         match != std::sregex_iterator(); ++match)
      found = (*match)[2].str();
    return found;
  }
};

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class HttpServerTest : public ::testing::Test {
 protected:
  // The brackets let a regular expression pull the seven values apart. NOPE is no key and the
  // separator in 100%% has no partner, so both must come through unchanged.
  static constexpr const char* kStartPage =
      "[%%COMPUTER_NAME%%][%%TIME%%][%%STORY%%][%%ALPHABET%%][%%QUACK%%][%%NOPE%%][100%%]";

  void SetUp() override {
    Json info = {{"CFBundleName", "Probe"}, {"CFBundleIdentifier", "org.tavrin.test.Probe"}};
    std::string binary;
    // Adding i / 251 breaks the repetition of i * 7 every 256 bytes: bytes 0 and 256 would both be
    // 0, but byte 256 is 1, so a range cut at a wrong offset shows.
    for (int i = 0; i < 20000; ++i) binary += static_cast<char>((i * 7 + i / 251) & 0xff);
    // Kept in a member because the tests compare answers with these texts. app.js and
    // sub/index.html hold %%TIME%% to show that files other than the start page are sent without
    // replacement.
    files = {
        {"index.html", kStartPage},
        {"app.js", "var when = \"%%TIME%%\"; // 100%%\n"},
        {"sub/index.html", "<p>%%TIME%%</p>"},
        {"page.html", "<p>page</p>"},
        {"style.css", "p { color: red; }"},
        {"picture.png", "\x89PNG"},
        {"movie.mp4", "mp4"},
        {"module.wasm", std::string("\0asm", 4)},
        {"data.json", "{}"},
        {"drawing.svg", "<svg/>"},
        {"blob.bin", binary},
    };
    bundle.emplace(test::makeBundle(folder.path(), info, files));
    fs::path publicFolder = bundle->publicPath();
    std::ofstream(folder.path() / "secret.txt") << "secret";
    // The folder sits beside the root and its name begins with public, so a check that compared
    // bare path text would take it for a part of the root.
    fs::create_directories(publicFolder.parent_path() / "public-sibling");
    std::ofstream(publicFolder.parent_path() / "public-sibling" / "x.txt") << "sibling";
    // Two links lead out of the root and must not be followed; the two after them lead to app.js
    // inside it, one relative and one absolute, and must work.
    fs::create_symlink(folder.path() / "secret.txt", publicFolder / "escape.txt");
    fs::create_symlink("../public-sibling", publicFolder / "sibling");
    fs::create_symlink("app.js", publicFolder / "alias.js");
    fs::create_symlink(publicFolder / "app.js", publicFolder / "absolute-alias.js");
    // Opening a FIFO for reading waits for a writer by default, so a server that opened it like a
    // plain file would hang; the path is expected to give 404.
    ASSERT_EQ(mkfifo((publicFolder / "pipe").c_str(), 0600), 0);

    server.setConnectionClass<MyHTTPConnection>();
    server.setDocumentRoot(publicFolder);
    std::optional<std::string> error = server.start();
    ASSERT_FALSE(error) << *error;
    ASSERT_NE(server.listeningPort(), 0);
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server.listeningPort()) + path;
  }

  // Asks with curl, which sends the path as it is written (no "." or ".." folding).
  Reply get(const std::string& path, std::vector<std::string> options = {}) {
    // A fresh file name for each request keeps replies apart. Headers and body go to files, which
    // leaves the status code from -w alone on standard output.
    std::string stem = (folder.path() / ("reply" + std::to_string(replies++))).string();
    std::vector<std::string> arguments = {"curl",         "-s", "--path-as-is",    "--max-time",
                                          "30",           "-D", stem + ".headers", "-o",
                                          stem + ".body", "-w", "%{http_code}"};
    // Added after the defaults so that a test can override them: the later of two --max-time
    // values counts.
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(url(path));
    ProcessResult result = runProcess(arguments);
    Reply reply;
    reply.finished = Clock::now();
    reply.curlExit = result.exitCode;
    reply.status = std::atoi(result.output.c_str());
    reply.headers = readFile(stem + ".headers");
    reply.body = readFile(stem + ".body");
    return reply;
  }

  test::TemporaryFolder folder;
  std::map<std::string, std::string> files;
  std::optional<platform::Bundle> bundle;
  HttpServer server;
  std::atomic<int> replies{0};
};

TEST_F(HttpServerTest, TheStartPageIsSentWithItsKeysReplaced) {
  for (const char* path : {"/", "/index.html"}) {
    SCOPED_TRACE(path);
    Reply reply = get(path);
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Type").value_or(""), "text/html");
    EXPECT_EQ(reply.header("Content-Length").value_or(""), std::to_string(reply.body.size()));
    std::smatch parts;
    // Seven bracketed groups without a closing bracket inside them, in the order of kStartPage:
    // computer name, time, story, alphabet, quack, the unknown key and the lone separator.
    ASSERT_TRUE(std::regex_match(reply.body, parts,
                                 std::regex(R"(\[([^\]]*)\]\[([^\]]*)\]\[([^\]]*)\]\[([^\]]*)\])"
                                            R"(\[([^\]]*)\]\[([^\]]*)\]\[([^\]]*)\])")))
        << reply.body;
    EXPECT_FALSE(parts[1].str().empty());
    EXPECT_EQ(parts[1].str(), computerName());
    EXPECT_TRUE(
        std::regex_match(parts[2].str(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4})")))
        << parts[2];
    EXPECT_EQ(parts[3].str(), kStory);
    EXPECT_EQ(parts[4].str(), "A");
    EXPECT_EQ(parts[5].str(), "  QUACK  ");
    EXPECT_EQ(parts[6].str(), "%%NOPE%%");
    EXPECT_EQ(parts[7].str(), "100%%");
  }
}

TEST_F(HttpServerTest, OtherFilesAreSentAsTheyAre) {
  const std::pair<const char*, const char*> cases[] = {
      {"/app.js", "app.js"},
      {"/alias.js", "app.js"},
      {"/absolute-alias.js", "app.js"},
      {"/sub/", "sub/index.html"},
      {"/sub", "sub/index.html"},
      {"/sub/index.html", "sub/index.html"},
      {"/blob.bin", "blob.bin"},
      {"/sub/../page.html", "page.html"},
  };
  // Each body must equal the source byte for byte, so a replaced %%TIME%% would show. /sub without
  // its slash must give the page at once: curl is not told to follow redirects.
  for (const auto& [path, file] : cases) {
    SCOPED_TRACE(path);
    Reply reply = get(path);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, files.at(file));
  }
}

TEST_F(HttpServerTest, PathsOutsideTheDocumentRootAreNotFound) {
  for (const char* path :
       {"/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt", "/..%2fsecret.txt",
        "/sub/../../secret.txt", "/escape.txt", "/sibling/x.txt", "/../public-sibling/x.txt",
        "/nothing.html", "/index.html%00.png", "/pipe"}) {
    SCOPED_TRACE(path);
    // A path that leaves the root, a link that leads out, a NUL in the name and a FIFO give the
    // same 404 as a file that does not exist.
    Reply reply = get(path);
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.body.find("secret"), std::string::npos);
    EXPECT_EQ(reply.body.find("sibling"), std::string::npos);
  }
}

TEST_F(HttpServerTest, HeadAndMediaTypesOverOneKeptAliveConnection) {
  const std::pair<const char*, const char*> cases[] = {
      {"/page.html", "text/html"},        {"/app.js", "text/javascript"},
      {"/style.css", "text/css"},         {"/picture.png", "image/png"},
      {"/movie.mp4", "video/mp4"},        {"/module.wasm", "application/wasm"},
      {"/data.json", "application/json"}, {"/drawing.svg", "image/svg+xml"},
  };
  // One curl process asks for each path with HEAD and, after each transfer, prints how many
  // connections that transfer opened: 1 and then zeros if the server keeps the connection alive,
  // so the sum must be 1.
  std::vector<std::string> arguments = {"curl", "-s", "-I", "-w", "connects=%{num_connects}\n"};
  for (const auto& [path, type] : cases) arguments.push_back(url(path));
  ProcessResult result = runProcess(arguments);
  ASSERT_EQ(result.exitCode, 0);
  std::vector<std::string> types;
  std::vector<std::string> lengths;
  std::string line;
  std::istringstream lines(result.output);
  int connects = 0;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The numbers are the lengths of the prefixes: 14 for "Content-Type: ", 16 for
    // "Content-Length: " and 9 for "connects=".
    if (line.starts_with("Content-Type: ")) types.push_back(line.substr(14));
    if (line.starts_with("Content-Length: ")) lengths.push_back(line.substr(16));
    if (line.starts_with("connects=")) connects += std::atoi(line.c_str() + 9);
  }
  ASSERT_EQ(types.size(), std::size(cases)) << result.output;
  ASSERT_EQ(lengths.size(), std::size(cases)) << result.output;
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(types[i], cases[i].second) << cases[i].first;
    // first + 1 skips the slash, as the keys of files have none. A HEAD answer must state the
    // length of the body that a GET would send.
    EXPECT_EQ(lengths[i], std::to_string(files.at(cases[i].first + 1).size())) << cases[i].first;
  }
  EXPECT_EQ(connects, 1) << "every request after the first should reuse the connection";
}

TEST_F(HttpServerTest, ByteRanges) {
  const std::string& blob = files.at("blob.bin");
  struct Case {
    std::string range;
    int status;
    std::string contentRange;
    std::string body;
  };
  // The blob has 20000 bytes, the last at 19999. The last 50 start at 20000 - 50 = 19950; an end
  // of 30000 is cut to 19999; a range that starts past the end drops out beside one that fits.
  // With no byte to send the answer is 416, and Content-Range gives the size alone.
  const Case cases[] = {
      {"bytes=100-199", 206, "bytes 100-199/20000", blob.substr(100, 100)},
      {"bytes=-50", 206, "bytes 19950-19999/20000", blob.substr(19950)},
      {"bytes=19990-30000", 206, "bytes 19990-19999/20000", blob.substr(19990)},
      {"bytes=0-0,30000-", 206, "bytes 0-0/20000", blob.substr(0, 1)},
      {"bytes=20000-", 416, "bytes */20000", ""},
      {"bytes=-0", 416, "bytes */20000", ""},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.range);
    Reply reply = get("/blob.bin", {"-H", "Range: " + each.range});
    EXPECT_EQ(reply.status, each.status);
    EXPECT_EQ(reply.header("Content-Range").value_or(""), each.contentRange);
    EXPECT_EQ(reply.header("Content-Length").value_or(""), std::to_string(each.body.size()));
    EXPECT_TRUE(reply.body == each.body);
  }
}

TEST_F(HttpServerTest, EveryMethodIsAnsweredAndARequestBodyIsNotTakenForTheNextRequest) {
  // -d sends a POST whose body is itself written like a request. If the server left it unread on
  // the kept connection, it would be taken for the next request and answered in place of
  // style.css. --next starts new options in the same process, and the 0 in the expected output
  // shows that the connection was reused.
  std::vector<std::string> arguments = {"curl",
                                        "-s",
                                        "-w",
                                        "\n%{http_code} %{num_connects}\n",
                                        "-d",
                                        "GET /page.html HTTP/1.1\r\n\r\n",
                                        url("/page.html"),
                                        "--next",
                                        "-s",
                                        "-w",
                                        "\n%{http_code} %{num_connects}\n",
                                        url("/style.css")};
  ProcessResult result = runProcess(arguments);
  ASSERT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "<p>page</p>\n200 1\np { color: red; }\n200 0\n");
}

// The bytes that the server side of the loopback connection from `clientPort` to `serverPort`
// has not read yet, as the kernel counts them (/proc/net/tcp); none while it lists no such
// connection.
std::optional<unsigned long> unreadByServer(unsigned serverPort, unsigned clientPort) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    // A row starts with the slot, the local and remote addresses, the state, and the bytes waiting
    // to be sent and to be read, joined by a colon.
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues;
    fields >> slot >> local >> remote >> state >> queues;
    // In 0100007F:1F90 the part after the colon is the port, and 1F90 in base 16 is 8080.
    auto port = [](const std::string& address) {
      return std::stoul(address.substr(address.find(':') + 1), nullptr, 16);
    };
    if (local.find(':') == std::string::npos || queues.find(':') == std::string::npos) continue;
    // Both ends of a loopback connection are in the table; the server's row is the one with its
    // port as the local one.
    if (port(local) == serverPort && port(remote) == clientPort)
      return std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
  }
  return std::nullopt;
}

TEST_F(HttpServerTest, TheTestResponseWaitsWithoutHoldingUpOtherRequests) {
  // No file of this name exists in the root, so the answer must come from the server's own code.
  ASSERT_FALSE(fs::exists(bundle->publicPath() / "unittest.html"));
  int slowClient = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.listeningPort());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(slowClient, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  sockaddr_in own{};
  socklen_t ownSize = sizeof own;
  // connect() let the kernel choose the client's port; it is needed to find the connection in the
  // kernel's table.
  ASSERT_EQ(::getsockname(slowClient, reinterpret_cast<sockaddr*>(&own), &ownSize), 0);
  // Taken before the request is sent, so the measured time cannot be shorter than the server's
  // wait.
  Clock::time_point started = Clock::now();
  std::string request =
      "GET /unittest.html HTTP/1.1\r\nHost: localhost:" + std::to_string(server.listeningPort()) +
      "\r\n\r\n";
  ASSERT_EQ(::send(slowClient, request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  // The other request goes out once the server has read this one and holds its answer back.
  Clock::time_point limit = Clock::now() + std::chrono::seconds(60);
  // A row that is not listed counts as one unread byte, so the wait goes on until the kernel shows
  // the connection with an empty queue.
  while (unreadByServer(server.listeningPort(), ntohs(own.sin_port)).value_or(1) != 0) {
    ASSERT_LT(Clock::now(), limit) << "the server did not read the request";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Reply other = get("/page.html");

  std::string slow;
  char chunk[4096];
  while (slow.find("\r\n\r\n") == std::string::npos) {
    ssize_t got = ::recv(slowClient, chunk, sizeof chunk, 0);
    ASSERT_GT(got, 0) << slow;
    slow.append(chunk, static_cast<size_t>(got));
  }
  Clock::time_point slowFinished = Clock::now();
  ::close(slowClient);
  Reply answer;
  answer.headers = slow.substr(0, slow.find("\r\n\r\n"));
  answer.body = slow.substr(slow.find("\r\n\r\n") + 4);

  EXPECT_EQ(other.status, 200);
  EXPECT_LT(other.finished, slowFinished);
  EXPECT_TRUE(slow.starts_with("HTTP/1.1 200 ")) << slow;
  EXPECT_EQ(answer.body, "");
  EXPECT_EQ(answer.header("Content-Length").value_or(""), "0");
  auto waited = std::chrono::duration<double>(slowFinished - started).count();
  EXPECT_GE(waited, 4.5);
  EXPECT_LT(waited, 30.0);
}

TEST_F(HttpServerTest, AClientThatHangsUpDuringTheWaitLeavesTheServerServing) {
  // This --max-time overrides the 30 seconds of get(); one second ends well within the wait of at
  // least 4.5 seconds tested above, so curl hangs up while the answer is held back.
  Reply abandoned = get("/unittest.html", {"--max-time", "1"});
  EXPECT_EQ(abandoned.curlExit, 28);  // curl's time-out
  for (int i = 0; i < 3; ++i) EXPECT_EQ(get("/page.html").status, 200);
}

TEST(HttpServer, PublishesItsServiceWhereAnAvahiDaemonRuns) {
  test::TemporaryFolder folder;
  HttpServer server;
  server.setType("_http._tcp.");
  // No spaces: avahi-browse writes them escaped.
  std::string name = "TavrinTest" + std::to_string(getpid());
  server.setName(name);
  server.setDocumentRoot(folder.path());
  ASSERT_FALSE(server.start());
  const ServicePublisher* publisher = server.publisher();
  ASSERT_NE(publisher, nullptr);
  Clock::time_point limit = Clock::now() + std::chrono::seconds(20);
  while (publisher->state() == ServicePublisher::State::Registering && Clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (publisher->state() == ServicePublisher::State::Unavailable)
    GTEST_SKIP() << "service publishing not tested: " << publisher->problem()
                 << " (it needs avahi-daemon on a system D-Bus)";
  ASSERT_EQ(publisher->state(), ServicePublisher::State::Established) << publisher->problem();

  // The options ask for resolved entries, in a form to be parsed, and for an end after the known
  // ones. Resolved lines begin with = and part their fields with semicolons; the entry sought is
  // the one on lo with the server's IPv4 address and port.
  ProcessResult browse = runProcess({"avahi-browse", "-rpt", "_http._tcp"});
  std::string port = std::to_string(server.listeningPort());
  bool seen = false;
  std::istringstream lines(browse.output);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("=") && line.find(publisher->publishedName()) != std::string::npos &&
        line.find(";lo;IPv4;") != std::string::npos &&
        line.find(";127.0.0.1;" + port + ";") != std::string::npos)
      seen = true;
  EXPECT_TRUE(seen) << browse.output;

  // A second server asking for the same name gets another one.
  HttpServer twin;
  twin.setType("_http._tcp.");
  twin.setName(name);
  twin.setDocumentRoot(folder.path());
  ASSERT_FALSE(twin.start());
  limit = Clock::now() + std::chrono::seconds(20);
  while (twin.publisher()->state() == ServicePublisher::State::Registering && Clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(twin.publisher()->state(), ServicePublisher::State::Established);
  EXPECT_NE(twin.publisher()->publishedName(), name);
}

// What the leveled log writes while it exists; the test runs no other thread that logs.
class LeveledLogCapture {
 public:
  LeveledLogCapture() : sink_(std::make_shared<spdlog::sinks::ostream_sink_st>(text_)) {
    tavrin::log::leveled().sinks().push_back(sink_);
  }
  // The logger outlives this object; a sink left in it would write into a destroyed stream.
  ~LeveledLogCapture() { std::erase(tavrin::log::leveled().sinks(), sink_); }
  std::string text() const { return text_.str(); }

 private:
  // Declared before the sink, which writes into it by reference: it is built first and destroyed
  // last.
  std::ostringstream text_;
  std::shared_ptr<spdlog::sinks::ostream_sink_st> sink_;
};

// Avahi's client library is opened when the server first publishes; one that is missing, or
// that lacks a function, leaves the service unpublished with a line in the log saying why.
TEST(ServicePublisher, IsUnavailableWithAClearLineWhenAvahiCannotBeLoaded) {
  struct Case {
    const char* fileName;
    const char* reason;
  };
  // The first library does not exist. The second loads but has none of Avahi's functions, which
  // reaches the other failure, a lookup that finds nothing.
  const Case cases[] = {
      {"libavahi-client-missing.so.3", "libavahi-client-missing.so.3"},
      {"libc.so.6", "libc.so.6 has no avahi_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    AvahiLibrary library = loadAvahiLibrary(c.fileName);
    EXPECT_EQ(library.clientNew, nullptr);
    LeveledLogCapture captured;
    ServicePublisher publisher(library, "_http._tcp.", "TavrinTest", 8080);
    EXPECT_EQ(publisher.state(), ServicePublisher::State::Unavailable);
    std::string problem = publisher.problem();
    EXPECT_TRUE(problem.starts_with("cannot load Avahi's client library: ")) << problem;
    EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
    EXPECT_NE(captured.text().find("Service publishing is unavailable: " + problem),
              std::string::npos)
        << captured.text();
  }
  EXPECT_EQ(avahiLibrary().failure, "");
}

// The launch sequence with the server enabled, on the headless backend.
class LaunchWithServer : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1); }

  // extended is put into project.json as it stands, so it has to be a JSON value in text form. The
  // window returned is the first in the platform's list.
  platform::headless::HeadlessWindow& launch(const std::string& extended) {
    Json info = {{"CFBundleName", "Probe"}, {"CFBundleIdentifier", "org.tavrin.test.Probe"}};
    std::map<std::string, std::string> publicFiles = {
        {"index.html", "<b>%%ALPHABET%%</b>"},
        {"project.json", R"({"AppExInfo": )" + extended + "}"}};
    delegate =
        std::make_unique<AppDelegate>(platform, test::makeBundle(folder.path(), info, publicFiles));
    delegate->run();
    return *platform.windows.at(0);
  }

  test::TemporaryFolder folder;
  platform::headless::HeadlessPlatform platform;
  std::unique_ptr<AppDelegate> delegate;
};

TEST_F(LaunchWithServer, TheMainWindowLoadsTheStartPageFromTheServer) {
  auto& window = launch(R"({"enableHttpServer": "YES"})");
  HttpServer* server = delegate->httpServer();
  ASSERT_NE(server, nullptr);
  ASSERT_NE(server->listeningPort(), 0);
  std::string startUrl =
      "http://localhost:" + std::to_string(server->listeningPort()) + "/index.html";
  ASSERT_EQ(window.headlessWebView().loads.size(), 1u);
  EXPECT_EQ(window.headlessWebView().loads[0], startUrl);
  EXPECT_EQ(server->documentRoot(), delegate->bundle().publicPath());
  // The fetch shows that the address given to the window is really served: the test thread just
  // waits for curl here, and the key comes back replaced.
  ProcessResult page = runProcess({"curl", "-s", "--max-time", "30", startUrl});
  EXPECT_EQ(page.output, "<b>A</b>");
}

TEST_F(LaunchWithServer, NoServerUnlessTheSettingReadsAsTrue) {
  for (const char* extended : {R"({"enableHttpServer": false})", R"({"enableHttpServer": "NO"})",
                               R"({"size": [800, 600]})"}) {
    SCOPED_TRACE(extended);
    // launch() returns the window at index 0, so those of the launch before have to be gone.
    platform.windows.clear();
    auto& window = launch(extended);
    EXPECT_EQ(delegate->httpServer(), nullptr);
    ASSERT_EQ(window.headlessWebView().loads.size(), 1u);
    EXPECT_TRUE(window.headlessWebView().loads[0].starts_with("file://"));
  }
}

}  // namespace
}  // namespace tavrin::app

namespace tavrin::app {
namespace {

// A server stopped at once, before its loop may have begun, must still stop.
TEST(HttpServerLifetime, AServerDestroyedRightAfterItsStartStops) {
  test::TemporaryFolder folder;
  // Whether the stop comes before the loop begins depends on timing, so the start and the
  // destruction at the end of the block are repeated.
  for (int i = 0; i < 50; ++i) {
    HttpServer server;
    server.setDocumentRoot(folder.path());
    ASSERT_FALSE(server.start());
  }
}

}  // namespace
}  // namespace tavrin::app

namespace tavrin::app {
namespace {

TEST_F(HttpServerTest, ListensOnEveryLoopbackAddressOfLocalhostOnOnePort) {
  std::string port = std::to_string(server.listeningPort());
  for (const char* host : {"127.0.0.1", "[::1]", "localhost"}) {
    SCOPED_TRACE(host);
    // -g turns off curl's own reading of brackets, which would take [::1] for a pattern.
    ProcessResult page = runProcess({"curl", "-s", "-g", "--max-time", "30",
                                     std::string("http://") + host + ":" + port + "/page.html"});
    EXPECT_EQ(page.output, "<p>page</p>");
  }
  const std::vector<std::string> origins = server.origins();
  for (const std::string& origin :
       {"http://localhost:" + port, "http://127.0.0.1:" + port, "http://[::1]:" + port})
    EXPECT_NE(std::find(origins.begin(), origins.end(), origin), origins.end()) << origin;
  // No one else may listen there now, not even on the IPv6 address alone.
  int other = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  // Limits the socket to IPv6, so the refusal shows that the port is taken on ::1 itself and not
  // through an IPv4 address.
  setsockopt(other, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(server.listeningPort());
  address.sin6_addr = in6addr_loopback;
  EXPECT_NE(::bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(errno, EADDRINUSE);
  ::close(other);
}

TEST_F(HttpServerTest, ALargeFileIsSentWholeAndInRanges) {
  // Larger than what one turn of a loop sends, so the body goes out over several turns.
  std::string large;
  // 3 MiB and 17 bytes, 3145745 in all, so the size is no multiple of a round block size.
  for (size_t i = 0; i < 3 * 1024 * 1024 + 17; ++i)
    large += static_cast<char>((i * 31 + i / 997) & 0xff);
  std::ofstream(bundle->publicPath() / "large.bin", std::ios::binary) << large;
  Reply whole = get("/large.bin");
  EXPECT_EQ(whole.status, 200);
  EXPECT_TRUE(whole.body == large) << whole.body.size();
  // Starts 6 bytes before 1 MiB (1048576) and ends 8 bytes past offset 2097152, so it crosses both
  // marks. Both ends are included, hence the + 1 in the comparison: 1048591 bytes.
  Reply middle = get("/large.bin", {"-H", "Range: bytes=1048570-2097160"});
  EXPECT_EQ(middle.status, 206);
  EXPECT_TRUE(middle.body == large.substr(1048570, 2097160 - 1048570 + 1)) << middle.body.size();
  // Clients that go away in the middle of the body leave the server serving.
  for (int i = 0; i < 20; ++i) {
    int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int small = 4096;
    // A small receive buffer, set before connecting, is there to leave much of the 3 MiB still to
    // be sent when the client closes.
    setsockopt(client, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.listeningPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::string request =
        "GET /large.bin HTTP/1.1\r\nHost: localhost:" + std::to_string(server.listeningPort()) +
        "\r\n\r\n";
    ASSERT_EQ(::send(client, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    char some[1024];
    // Waiting for the first bytes makes sure the server has begun to answer before the client
    // goes.
    ssize_t received = ::recv(client, some, sizeof some, 0);
    ASSERT_GT(received, 0);
    EXPECT_EQ(std::string(some, received).rfind("HTTP/1.1 200", 0), 0u) << "the body was sent";
    ::close(client);
  }
  EXPECT_EQ(get("/page.html").body, "<p>page</p>");
  Reply head = get("/large.bin", {"-I"});
  EXPECT_EQ(head.header("Content-Length").value_or(""), std::to_string(large.size()));
}

}  // namespace
}  // namespace tavrin::app
