#pragma once
#include <spdlog/logger.h>

#include <string_view>

namespace tavrin::log {

// The system log: standard error and syslog, through printf-style formats.
void system(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "%s [Line %d] error = %@": a failure that an operation caught, with the operation's full
// name and the source line.
void caughtFailure(std::string_view operation, int line, std::string_view description);

// The leveled facility. It writes nowhere until attachConsoleSink() is called.
spdlog::logger& leveled();
// Any thread; idempotent.
void attachConsoleSink();

}  // namespace tavrin::log

#define TAVRIN_LOG_CAUGHT(operation, description) \
  ::tavrin::log::caughtFailure((operation), __LINE__, (description))
