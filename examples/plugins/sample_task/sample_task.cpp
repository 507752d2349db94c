// A sample plug-in: the task class SampleTask reports to the page from threads of its own,
// through the delegate and through the plug-in notification; SampleEcho shows the smallest
// class. It is built with only <tavrin/plugin.h>; a real plug-in would use a JSON library
// instead of the small helpers below.
#include <tavrin/plugin.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

const tavrin_host* host = nullptr;
std::atomic<int> attachCount{0};

// What the shell hands to a class; replaced by every later call for the same class, so a run
// takes its own copy when it starts.
struct Settings {
  const tavrin_delegate* delegate = nullptr;
  std::string passback;
  std::string lifecycle;
  std::string bundlePath;
};

class SettingsStore {
 public:
  Settings get() {
    std::lock_guard lock(mutex_);
    return settings_;
  }
  template <typename Change>
  tavrin_status change(Change&& apply) noexcept {
    return tavrin::plugin::guarded([&] {
      std::lock_guard lock(mutex_);
      apply(settings_);
    });
  }

 private:
  std::mutex mutex_;
  Settings settings_;
};

SettingsStore sampleTask;
SettingsStore sampleEcho;

// A JSON string literal of `text`.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static const char hex[] = "0123456789abcdef";
          out += "\\u00";
          out += hex[(c >> 4) & 0xf];
          out += hex[c & 0xf];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string argvOrNull(const char* argv, size_t length) {
  return argv ? std::string(argv, length) : "null";
}

// The whole number after "key": in a JSON object text, or `fallback`.
long numberIn(std::string_view json, std::string_view key, long fallback) {
  std::string pattern = quoted(key) + ":";
  size_t at = json.find(pattern);
  if (at == std::string_view::npos) return fallback;
  std::string rest(json.substr(at + pattern.size()));
  char* end = nullptr;
  long value = std::strtol(rest.c_str(), &end, 10);
  return end == rest.c_str() ? fallback : value;
}

// The two ways of reporting a JSON value to the page function named by the passback.
void reportThroughDelegate(const Settings& settings, const std::string& info) {
  const tavrin_delegate* delegate = settings.delegate;
  if (!delegate || !delegate->task_service_did_pass_back_info) return;
  static const std::string_view service = "SampleTask";
  delegate->task_service_did_pass_back_info(delegate, service.data(), service.size(), info.data(),
                                            info.size(), settings.passback.data(),
                                            settings.passback.size());
}

void reportThroughNotification(const Settings& settings, const std::string& data) {
  if (!host) return;
  std::string object = "{\"data\":" + data + ",\"passback\":" + quoted(settings.passback) +
                       ",\"service\":\"SampleTask\"}";
  std::string_view name = TAVRIN_PLUGIN_NOTIFICATION;
  host->post_notification(name.data(), name.size(), object.data(), object.size());
}

void postRaw(const std::string& object) {
  std::string_view name = TAVRIN_PLUGIN_NOTIFICATION;
  if (host) host->post_notification(name.data(), name.size(), object.data(), object.size());
}

// A few values, one thread per way: what the task was given, and which way it came.
void reportBothWays(const Settings& settings, const std::string& entry, const std::string& argv) {
  auto report = [&](const char* way) {
    return "{\"entry\":" + quoted(entry) + ",\"way\":\"" + way + "\",\"argv\":" + argv +
           ",\"lifecycle\":" + quoted(settings.lifecycle) +
           ",\"bundlePath\":" + quoted(settings.bundlePath) +
           ",\"attached\":" + std::to_string(attachCount.load()) + "}";
  };
  std::thread delegateWay([&] { reportThroughDelegate(settings, report("delegate")); });
  std::thread notificationWay([&] { reportThroughNotification(settings, report("notification")); });
  delegateWay.join();
  notificationWay.join();
}

// `threads` threads share `reports` numbered reports; each thread alternates the two ways, so
// the page can check that each thread's reports arrive in its order.
void stress(const Settings& settings, std::string_view argv) {
  long threads = numberIn(argv, "threads", 16);
  long reports = numberIn(argv, "reports", 1000);
  std::vector<std::thread> workers;
  for (long t = 0; t < threads; ++t) {
    workers.emplace_back([&settings, t, threads, reports] {
      long sequence = 0;
      for (long n = t; n < reports; n += threads, ++sequence) {
        std::string info =
            "{\"thread\":" + std::to_string(t) + ",\"sequence\":" + std::to_string(sequence) + "}";
        if (sequence % 2 == 0)
          reportThroughDelegate(settings, info);
        else
          reportThroughNotification(settings, info);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
}

tavrin_status runMethod(std::string_view method, const std::string& argv) {
  Settings settings = sampleTask.get();
  if (method == "stress") {
    stress(settings, argv);
  } else if (method == "fail") {
    throw std::runtime_error("SampleTask was asked to fail");
  } else if (method == "notDictionary") {
    // A notification whose object is a list is ignored; the marker after it is not.
    postRaw("[" + quoted(settings.passback) + ",1]");
    reportThroughNotification(settings, "{\"marker\":true}");
  } else {
    reportBothWays(settings, "callMethod:" + std::string(method), argv);
  }
  return TAVRIN_STATUS_OK;
}

tavrin_status attach(const tavrin_host* shell) noexcept {
  host = shell;
  ++attachCount;
  return TAVRIN_STATUS_OK;
}

const tavrin_task_class sampleTaskClass = {
    sizeof(tavrin_task_class),
    "SampleTask",
    nullptr,
    nullptr,
    nullptr,
    [](const tavrin_delegate* delegate) noexcept {
      return sampleTask.change([&](Settings& s) { s.delegate = delegate; });
    },
    [](const char* text, size_t length) noexcept {
      return sampleTask.change([&](Settings& s) { s.passback.assign(text, length); });
    },
    [](const char* text, size_t length) noexcept {
      return sampleTask.change([&](Settings& s) { s.lifecycle.assign(text, length); });
    },
    [](const char* text, size_t length) noexcept {
      return sampleTask.change([&](Settings& s) { s.bundlePath.assign(text, length); });
    },
    [](const char* argv, size_t length) noexcept {
      return tavrin::plugin::guarded(
          [&] { reportBothWays(sampleTask.get(), "runWithArgv:", argvOrNull(argv, length)); });
    },
    [](const char* method, size_t methodLength, const char* argv, size_t length) noexcept {
      return tavrin::plugin::guarded([&] {
        return runMethod(std::string_view(method, methodLength), argvOrNull(argv, length));
      });
    },
};

// The smallest class: no bundle path, no shared instance; it echoes what it was given.
const tavrin_task_class sampleEchoClass = {
    sizeof(tavrin_task_class),
    "SampleEcho",
    nullptr,
    nullptr,
    nullptr,
    [](const tavrin_delegate* delegate) noexcept {
      return sampleEcho.change([&](Settings& s) { s.delegate = delegate; });
    },
    [](const char* text, size_t length) noexcept {
      return sampleEcho.change([&](Settings& s) { s.passback.assign(text, length); });
    },
    [](const char* text, size_t length) noexcept {
      return sampleEcho.change([&](Settings& s) { s.lifecycle.assign(text, length); });
    },
    nullptr,
    [](const char* argv, size_t length) noexcept {
      return tavrin::plugin::guarded([&] {
        reportThroughDelegate(sampleEcho.get(), "{\"echo\":" + argvOrNull(argv, length) + "}");
      });
    },
    nullptr,
};

const tavrin_task_class* const classes[] = {&sampleTaskClass, &sampleEchoClass};

const tavrin_plugin_module module = {
    sizeof(tavrin_plugin_module),
    TAVRIN_PLUGIN_API_MAJOR,
    TAVRIN_PLUGIN_API_MINOR,
    &attach,
    sizeof(classes) / sizeof(classes[0]),
    classes,
};

}  // namespace

TAVRIN_PLUGIN_EXPORT const tavrin_plugin_module* tavrin_plugin_entry() { return &module; }
