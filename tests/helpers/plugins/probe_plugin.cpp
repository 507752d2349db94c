// Plug-ins that probe the loader: built once as Probe.bundle, whose module claims a later minor
// version with larger structures, and once as FutureMajor.bundle (PROBE_MAJOR 99).
#include <tavrin/plugin.h>

#include <atomic>
#include <cstddef>
#include <string>

#ifndef PROBE_MAJOR
// A build that defines PROBE_MAJOR itself keeps its value; otherwise the module claims the
// header's major version.
#define PROBE_MAJOR TAVRIN_PLUGIN_API_MAJOR
#endif

namespace {

// Shared by the classes below: keepDelegate overwrites it, so a report goes to the delegate given
// last, whichever class received it.
std::atomic<const tavrin_delegate*> delegate{nullptr};

// Drops the report silently when no delegate is set or its callback member is null. The pointer is
// loaded once, so the check and the call use the same delegate. The sizes 5 and 6 count the
// letters without the terminating NUL.
void report(const std::string& info) {
  const tavrin_delegate* to = delegate.load();
  if (to && to->task_service_did_pass_back_info)
    to->task_service_did_pass_back_info(to, "Probe", 5, info.data(), info.size(), "probed", 6);
}

// Keeps the pointer and not a copy, so the structure must outlive every later report.
tavrin_status keepDelegate(const tavrin_delegate* given) noexcept {
  delegate = given;
  return TAVRIN_STATUS_OK;
}
tavrin_status accept(const char*, size_t) noexcept { return TAVRIN_STATUS_OK; }
tavrin_status refuse(const char*, size_t) noexcept { return TAVRIN_STATUS_FAILED; }
// Building the report's std::string can throw, and an exception leaving a noexcept function would
// end the process, hence guarded.
tavrin_status runReports(const char*, size_t) noexcept {
  return tavrin::plugin::guarded([] { report("{\"entry\":\"runWithArgv:\"}"); });
}
tavrin_status methodReports(const char*, size_t, const char*, size_t) noexcept {
  return tavrin::plugin::guarded([] { report("{\"entry\":\"callMethod:WithArgv:\"}"); });
}

// A later minor version appends members: this structure is what such a build would pass.
struct LaterTaskClass {
  // Must stay the first member: &later.known is then also the address of the whole larger
  // structure.
  tavrin_task_class known;
  void* appended;
};

// The size given is that of LaterTaskClass, not of the known part, so it also covers the appended
// member.
const LaterTaskClass later = {
    {sizeof(LaterTaskClass), "Later", nullptr, nullptr, nullptr, &keepDelegate, &accept, &accept,
     &accept, &runReports, &methodReports},
    nullptr};

// An earlier build, whose structure ends before call_method_with_argv: the member past its size
// is not there, whatever its bytes hold.
const tavrin_task_class earlier = {offsetof(tavrin_task_class, call_method_with_argv),
                                   "Earlier",
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   &keepDelegate,
                                   &accept,
                                   &accept,
                                   nullptr,
                                   &runReports,
                                   &methodReports};

// setMyPassback: fails.
const tavrin_task_class refusing = {sizeof(tavrin_task_class),
                                    "Refusing",
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    &keepDelegate,
                                    &refuse,
                                    &accept,
                                    nullptr,
                                    &runReports,
                                    &methodReports};

// Answers no setMyDelegate:.
const tavrin_task_class deaf = {sizeof(tavrin_task_class),
                                "Deaf",
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr,
                                &accept,
                                &accept,
                                nullptr,
                                &runReports,
                                &methodReports};

// Pointers, because the structures differ in size and could not be stepped through as an array of
// values.
const tavrin_task_class* const classes[] = {&later.known, &earlier, &refusing, &deaf};

struct LaterModule {
  tavrin_plugin_module known;
  void* appended;
};

// Here too the size is that of the larger structure. The class count comes from the array, now 4,
// and follows it when a class is added.
const LaterModule module = {{sizeof(LaterModule), PROBE_MAJOR, TAVRIN_PLUGIN_API_MINOR + 7, nullptr,
                             sizeof(classes) / sizeof(classes[0]), classes},
                            nullptr};

}  // namespace

// Answers the same static object on each call, so the caller has nothing to free.
TAVRIN_PLUGIN_EXPORT const tavrin_plugin_module* tavrin_plugin_entry() { return &module.known; }
