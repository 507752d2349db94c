#include "platform/log.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <syslog.h>

#include <cstdarg>
#include <cstdio>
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

std::string vformat(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) return format;
  std::string text(static_cast<size_t>(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

std::mutex capturesMutex;
std::vector<SystemLogCapture*>& captures() {
  static std::vector<SystemLogCapture*> all;
  return all;
}

void writeSystemLine(const std::string& line) {
  static std::once_flag opened;
  std::call_once(opened, [] { openlog("tavrin", LOG_PID, LOG_USER); });
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  syslog(LOG_NOTICE, "%s", line.c_str());
}
}  // namespace

void system(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string line = vformat(format, args);
  va_end(args);
  writeSystemLine(line);
  std::lock_guard lock(capturesMutex);
  for (SystemLogCapture* capture : captures()) capture->append(line);
}

SystemLogCapture::SystemLogCapture() {
  std::lock_guard lock(capturesMutex);
  captures().push_back(this);
}

SystemLogCapture::~SystemLogCapture() {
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

void caughtFailure(std::string_view operation, int line, std::string_view description) {
  system("%.*s [Line %d] error = %.*s", static_cast<int>(operation.size()), operation.data(), line,
         static_cast<int>(description.size()), description.data());
}

spdlog::logger& leveled() {
  static auto logger = [] {
    auto made = std::make_shared<spdlog::logger>("tavrin");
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
    formatter->add_flag<ThreadNameFlag>('*').set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] [%*] %v");
    sink->set_formatter(std::move(formatter));
    leveled().sinks().push_back(sink);
  });
}

}  // namespace tavrin::log
