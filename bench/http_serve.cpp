// Serves a folder with the shell's local HTTP server and prints the port it listens on, then
// serves until it gets SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "server/http_server.h"
#include "server/my_http_connection.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Blocked in every thread the server starts, and taken below.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  tavrin::server::HttpServer server;
  server.setConnectionClass<tavrin::server::MyHTTPConnection>();
  server.setDocumentRoot(argv[1]);
  if (auto error = server.start()) {
    std::fprintf(stderr, "http_serve: %s\n", error->c_str());
    return 1;
  }
  std::printf("%u\n", server.listeningPort());
  std::fflush(stdout);
  int received = 0;
  sigwait(&stopSignals, &received);
  return 0;
}
