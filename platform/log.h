#pragma once
#include <spdlog/logger.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::log {

// The system log: standard error and syslog, through printf-style formats.
void system(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "%s [Line %d] error = %@": a failure that an operation caught, with the operation's full
// name and the source line.
void caughtFailure(std::string_view operation, int line, std::string_view description);

// Sees every line of the system log while it exists, on whatever thread wrote it; for tests
// and for the console of the local server. Not nestable per thread, but any number may exist.
class SystemLogCapture {
 public:
  SystemLogCapture();
  ~SystemLogCapture();
  SystemLogCapture(const SystemLogCapture&) = delete;
  SystemLogCapture& operator=(const SystemLogCapture&) = delete;
  std::vector<std::string> lines() const;
  bool contains(std::string_view text) const;

 private:
  friend void system(const char*, ...);
  void append(const std::string& line);
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The leveled facility. It writes nowhere until attachConsoleSink() is called.
spdlog::logger& leveled();
// Any thread; idempotent.
void attachConsoleSink();

}  // namespace tavrin::log

#define TAVRIN_LOG_CAUGHT(operation, description) \
  ::tavrin::log::caughtFailure((operation), __LINE__, (description))
