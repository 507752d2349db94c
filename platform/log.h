#pragma once
#include <spdlog/logger.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/source_line.h"

namespace tavrin::log {

// Every line of the system log goes to syslog. The terminal (standard error) shows the page's
// console, warnings and errors; the debug lines join them when the environment holds
// TAVRIN_LOG=debug. A line's format is never changed by its level.
enum class Level { Debug, Console, Warning, Error };

// The system log through printf-style formats. Control characters in the formatted line
// (line breaks, escape sequences, ...) are written as escapes, so no text can start a line
// of its own or steer the terminal. Any thread.
//
// `system` is the debug level: the shell's running account of what it does.
void system(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A message of the page's console, or of a plug-in's own log.
void console(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Something the author should know: a feature that cannot work here, a refused request.
void warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A failure: an operation that did not do its work.
void error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One line, escaped as above; for a text that is the whole line.
void write(Level level, std::string_view line);

// "%s [Line %d] error = %@": a failure that an operation caught, with the operation's full
// name and the source line, at the error level. The one way of logging a caught failure:
// `log::caughtFailure(operation, SourceLine::current(), failure.what())` where it is caught,
// or with the line of a caller that a helper takes as `SourceLine caller`.
void caughtFailure(std::string_view operation, SourceLine line, std::string_view description);

// The text with every control character written as an escape: "\n", "\r", "\t", "\xHH" for
// the other C0 characters (NUL among them) and DEL, "\u00HH" for the C1 characters. For a
// caller whose text may hold a NUL, which "%s" would cut off: pass visible(text).c_str().
std::string visible(std::string_view text);

// Whether lines of this level reach the terminal in this process.
bool shownOnTerminal(Level level);

// Sees every line of the system log while it exists, at every level and on whatever thread
// wrote it; for tests and for the console of the local server. Not nestable per thread, but
// any number may exist.
class SystemLogCapture {
 public:
  SystemLogCapture();
  ~SystemLogCapture();
  SystemLogCapture(const SystemLogCapture&) = delete;
  SystemLogCapture& operator=(const SystemLogCapture&) = delete;
  std::vector<std::string> lines() const;
  bool contains(std::string_view text) const;

 private:
  friend void write(Level, std::string_view);
  void append(const std::string& line);
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The leveled facility. It writes nowhere until attachConsoleSink() is called; its console
// then shows warnings and errors, and every level with TAVRIN_LOG=debug. Messages are escaped
// as the system log's lines are.
spdlog::logger& leveled();
// Any thread; idempotent.
void attachConsoleSink();

}  // namespace tavrin::log
