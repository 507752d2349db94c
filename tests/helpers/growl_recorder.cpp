// A Growl client library for tests: keeps what the shell registered and posted, and clicks the
// last notification on request.
#include <string>
#include <vector>

#include "include/tavrin/growl.h"

namespace {
// Holds the strings as copies, so they outlast the caller's structures; clicked and userData stay
// the caller's own pointers.
struct Record {
  bool hasDelegate = false;
  std::string applicationName;
  std::vector<std::string> allNotifications;
  std::vector<std::string> defaultNotifications;
  TavrinGrowlClicked clicked = nullptr;
  void* userData = nullptr;
  std::string lastContext;
  std::string posted;
} record;

std::string textOr(const char* text, const char* missing) { return text ? text : missing; }
}  // namespace

extern "C" __attribute__((visibility("default"))) int tavrin_growl_set_delegate(
    const TavrinGrowlDelegate* delegate) {
  // Starting afresh drops the posts and context of an earlier delegate, and a null delegate leaves
  // the record empty.
  record = Record{};
  if (!delegate) return 0;
  record.hasDelegate = true;
  const TavrinGrowlRegistration* registration = delegate->registration;
  record.applicationName = textOr(registration->application_name, "(none)");
  for (size_t i = 0; i < registration->all_notifications_count; ++i)
    record.allNotifications.emplace_back(registration->all_notifications[i]);
  for (size_t i = 0; i < registration->default_notifications_count; ++i)
    record.defaultNotifications.emplace_back(registration->default_notifications[i]);
  record.clicked = delegate->clicked;
  record.userData = delegate->user_data;
  return 0;
}

extern "C" __attribute__((visibility("default"))) int tavrin_growl_notify(
    const TavrinGrowlNotification* n) {
  record.lastContext = textOr(n->click_context, "(none)");
  // Posts pile up, each ended by a semicolon. Title "A", name "Done", zero priority and stickiness
  // and the rest null add "A/(none)/Done/0/0/no icon/(none);".
  record.posted += textOr(n->title, "(none)") + "/" + textOr(n->description, "(none)") + "/" +
                   textOr(n->notification_name, "(none)") + "/" + std::to_string(n->priority) +
                   "/" + std::to_string(n->sticky) + "/" + (n->icon_data ? "icon" : "no icon") +
                   "/" + record.lastContext + ";";
  return 0;
}

// Test side.
extern "C" __attribute__((visibility("default"))) const char* tavrin_test_growl_registration() {
  // Static, so the returned pointer stays valid until the next call rebuilds the text. An
  // application "App" with "Done" in both lists gives "App all:Done default:Done".
  static std::string text;
  text = record.hasDelegate ? record.applicationName : "(no delegate)";
  for (const auto& name : record.allNotifications) text += " all:" + name;
  for (const auto& name : record.defaultNotifications) text += " default:" + name;
  return text.c_str();
}

// Points into the record itself, so the text is good only until the next post or delegate change.
extern "C" __attribute__((visibility("default"))) const char* tavrin_test_growl_posted() {
  return record.posted.c_str();
}

extern "C" __attribute__((visibility("default"))) void tavrin_test_growl_click() {
  // Without a registered handler nothing happens. If the last post had no context, the handler
  // receives "(none)".
  if (record.clicked) record.clicked(record.lastContext.c_str(), record.userData);
}
