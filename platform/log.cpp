/*
 * Turns log calls into escaped lines for syslog, the terminal and live captures. The printf-style
 * functions format their arguments and meet in write(), which escapes the text, sends it to the
 * system log and then appends it to each registered capture. The spdlog logger is a separate path
 * that does not pass through write(); its console sink escapes with the same visible(). Captures
 * register themselves in one process-wide list guarded by capturesMutex.
 */
#include "platform/log.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/thread_name.h"

namespace tavrin::log {

namespace {
// "%*" in a console pattern: the name given to the thread that logs.
class ThreadNameFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg&, const std::tm&, spdlog::memory_buf_t& out) override {
    std::string name = platform::currentThreadName();
    out.append(name.data(), name.data() + name.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<ThreadNameFlag>();
  }
};

// "%&" in a console pattern: the message with its control characters escaped.
class VisibleMessageFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& message, const std::tm&,
              spdlog::memory_buf_t& out) override {
    std::string text = visible({message.payload.data(), message.payload.size()});
    out.append(text.data(), text.data() + text.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<VisibleMessageFlag>();
  }
};

std::string vformat(const char* format, va_list args) {
  va_list copy;
  // The measuring pass uses up the list it is given, so it gets a copy and `args` stays fresh for
  // the second pass.
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // On a formatting error the raw format string is logged instead of nothing.
  if (length < 0) return format;
  std::string text(static_cast<size_t>(length), '\0');
  // The extra one is room for the terminating NUL, which lands on the string's own terminator:
  // "abc" measures 3 and is written with a limit of 4.
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

// TAVRIN_LOG=debug, read once: the environment of a running process does not change it.
bool debugOnTerminal() {
  static const bool debug = [] {
    const char* value = std::getenv("TAVRIN_LOG");
    return value && std::string_view(value) == "debug";
  }();
  return debug;
}

int syslogPriority(Level level) {
  switch (level) {
    case Level::Debug:
      return LOG_DEBUG;
    case Level::Console:
      return LOG_INFO;
    case Level::Warning:
      return LOG_WARNING;
    case Level::Error:
      return LOG_ERR;
  }
  return LOG_NOTICE;
}

std::mutex capturesMutex;
std::vector<SystemLogCapture*>& captures() {
  // Built on first use, so a capture that is a static object of another source file finds the list
  // ready.
  static std::vector<SystemLogCapture*> all;
  return all;
}

void writeSystemLine(Level level, const std::string& line) {
  static std::once_flag opened;
  // openlog keeps the pointer it is given, so the name has to be a literal or live as long.
  std::call_once(opened, [] { openlog("tavrin", LOG_PID, LOG_USER); });
  if (shownOnTerminal(level)) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  }
  // The line is passed as an argument, since a percent sign in it would be read as a conversion if
  // it were the format.
  syslog(syslogPriority(level), "%s", line.c_str());
}

void appendEscape(std::string& out, unsigned code, bool c1) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += c1 ? "\\u00" : "\\x";
  out += kHex[(code >> 4) & 0xf];
  out += kHex[code & 0xf];
}

void writeFormatted(Level level, const char* format, va_list args) {
  write(level, vformat(format, args));
}
}  // namespace

// Works on bytes: other UTF-8 sequences pass through unchanged, while a C1 character is matched by
// its two bytes and both are consumed. A backslash is not escaped, so the result cannot be
// reliably turned back into the original text.
std::string visible(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      appendEscape(out, byte, false);
    } else if (byte == 0xc2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      // U+0080 to U+009F in UTF-8: terminals take some of them (U+009B) as escape sequences.
      appendEscape(out, static_cast<unsigned char>(text[++i]), true);
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

bool shownOnTerminal(Level level) { return level != Level::Debug || debugOnTerminal(); }

void write(Level level, std::string_view text) {
  std::string line = visible(text);
  writeSystemLine(level, line);
  // Held across the whole loop, so a capture cannot be destroyed while it is being appended to.
  // The order is capturesMutex first, then the capture's own mutex.
  std::lock_guard lock(capturesMutex);
  for (SystemLogCapture* capture : captures()) capture->append(line);
}

void system(const char* format, ...) {
  va_list args;
  va_start(args, format);
  writeFormatted(Level::Debug, format, args);
  va_end(args);
}

void console(const char* format, ...) {
  va_list args;
  va_start(args, format);
  writeFormatted(Level::Console, format, args);
  va_end(args);
}

void warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  writeFormatted(Level::Warning, format, args);
  va_end(args);
}

void error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  writeFormatted(Level::Error, format, args);
  va_end(args);
}

SystemLogCapture::SystemLogCapture() {
  std::lock_guard lock(capturesMutex);
  captures().push_back(this);
}

SystemLogCapture::~SystemLogCapture() {
  // Waits for a write() that is walking the list; after the erase no new line can reach this
  // object.
  std::lock_guard lock(capturesMutex);
  std::erase(captures(), this);
}

void SystemLogCapture::append(const std::string& line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(line);
}

std::vector<std::string> SystemLogCapture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool SystemLogCapture::contains(std::string_view text) const {
  std::lock_guard lock(mutex_);
  for (const std::string& line : lines_)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

void caughtFailure(std::string_view operation, SourceLine line, std::string_view description) {
  write(Level::Error, std::string(operation) + " [Line " + std::to_string(line.line) +
                          "] error = " + std::string(description));
}

spdlog::logger& leveled() {
  static auto logger = [] {
    auto made = std::make_shared<spdlog::logger>("tavrin");
    // The logger lets every level through, which leaves the choice to the level of each sink.
    made->set_level(spdlog::level::trace);
    made->flush_on(spdlog::level::err);
    return made;
  }();
  return *logger;
}

void attachConsoleSink() {
  static std::once_flag attached;
  std::call_once(attached, [] {
    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    // The custom flags have to be added before set_pattern, which compiles the pattern with the
    // flags known at that moment.
    formatter->add_flag<ThreadNameFlag>('*').add_flag<VisibleMessageFlag>('&').set_pattern(
        "%Y-%m-%d %H:%M:%S.%e [%l] [%*] %&");
    sink->set_formatter(std::move(formatter));
    sink->set_level(debugOnTerminal() ? spdlog::level::trace : spdlog::level::warn);
    leveled().sinks().push_back(sink);
  });
}

}  // namespace tavrin::log
