/*
 * Finds plug-in bundles on disk and brings their task classes into the program. bundleWithPath()
 * keeps one object per real folder in a process-wide cache, and load() runs loadCode() once and
 * remembers its outcome. loadCode() goes from Info.plist to the shared object, its entry function
 * and its module, checks the module's size and version, attaches the host and only then registers
 * the classes. A step that fails ends the load with a text for the caller.
 */
#include "platform/plugin_bundle.h"

#include <dlfcn.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <system_error>

#include "platform/plugin_host.h"
#include "platform/property_list.h"

namespace tavrin::platform {

namespace fs = std::filesystem;

namespace {
struct BundleCache {
  std::mutex mutex;
  std::map<fs::path, std::shared_ptr<PluginBundle>> byFolder;
};

BundleCache& bundleCache() {
  // Never destroyed: loaded code is never unloaded, and neither are its bundles.
  static BundleCache* cache = new BundleCache;
  return *cache;
}

// The executable's name from Info.plist: a plain file name, never a path.
std::optional<std::string> executableName(const fs::path& bundle, std::string& failure) {
  auto info = readPropertyListFile(bundle / "Contents" / "Info.plist");
  if (!info || !info->is_object()) {
    failure = "the bundle " + bundle.string() + " has no readable Contents/Info.plist";
    return std::nullopt;
  }
  auto found = info->find("CFBundleExecutable");
  if (found == info->end() || !found->is_string() || found->get<std::string>().empty()) {
    failure = "the Info.plist of " + bundle.string() + " names no CFBundleExecutable";
    return std::nullopt;
  }
  std::string name = found->get<std::string>();
  // The name becomes part of a path: "Clock" leads to Contents/Linux/Clock.so, while "../Clock"
  // would leave that folder and a NUL would cut the path short.
  if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos || name == "." ||
      name == "..") {
    failure = "the CFBundleExecutable of " + bundle.string() + " is not a file name: " + name;
    return std::nullopt;
  }
  return name;
}

bool reaches(const tavrin_plugin_module& module, size_t end) { return module.size >= end; }

std::string versionText(const tavrin_plugin_module& module) {
  return std::to_string(module.api_major) + "." + std::to_string(module.api_minor);
}
}  // namespace

std::shared_ptr<PluginBundle> PluginBundle::bundleWithPath(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return nullptr;
  std::error_code error;
  // Resolves symbolic links and dots, so a link to a folder and the folder itself share one cache
  // key.
  fs::path folder = fs::canonical(path, error);
  if (error || !fs::is_directory(folder, error)) return nullptr;
  BundleCache& cache = bundleCache();
  std::lock_guard lock(cache.mutex);
  // A new key starts with a null pointer, filled under the same lock so that two threads cannot
  // make two bundles of one folder.
  auto& bundle = cache.byFolder[folder];
  if (!bundle) bundle.reset(new PluginBundle(path));
  return bundle;
}

std::optional<std::string> PluginBundle::load() {
  // Later calls skip loadCode() and get the stored result, be it none or the first failure.
  std::call_once(loaded_, [this] { loadFailure_ = loadCode(); });
  return loadFailure_;
}

std::optional<std::string> PluginBundle::loadCode() {
  std::string failure;
  std::optional<std::string> executable = executableName(path_, failure);
  if (!executable) return failure;
  fs::path code = fs::path(path_) / "Contents" / "Linux" / (*executable + ".so");
  // Never closed: task classes and the threads they start must outlive every caller.
  void* handle = dlopen(code.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    return "cannot load " + code.string() + ": " + (reason ? reason : "unknown reason");
  }
  auto entry =
      reinterpret_cast<tavrin_plugin_entry_function>(dlsym(handle, TAVRIN_PLUGIN_ENTRY_SYMBOL));
  if (!entry) return code.string() + " exports no " TAVRIN_PLUGIN_ENTRY_SYMBOL "()";
  const tavrin_plugin_module* module = entry();
  // Checks that the module extends past api_minor before its version is read; the rest is read
  // only once the major version matches.
  if (!module || !reaches(*module, offsetof(tavrin_plugin_module, api_minor) + sizeof(uint16_t)))
    return code.string() + " answers no plug-in module";
  if (module->api_major != TAVRIN_PLUGIN_API_MAJOR)
    return "the plug-in " + path_ + " uses plug-in interface " + versionText(*module) +
           ", and this shell loads interface " + std::to_string(TAVRIN_PLUGIN_API_MAJOR) +
           ".x only";
  if (!reaches(*module, offsetof(tavrin_plugin_module, classes) + sizeof(module->classes)))
    return "the plug-in module of " + path_ + " is too small for interface " + versionText(*module);
  // Attaching comes before registration, so a plug-in that refuses leaves no classes behind.
  if (module->attach) {
    tavrin_status status = module->attach(&pluginHost());
    if (status != TAVRIN_STATUS_OK)
      return "the plug-in " + path_ + " refused to attach: " + statusText(status);
  }
  for (size_t i = 0; module->classes && i < module->class_count; ++i) {
    const tavrin_task_class* each = module->classes[i];
    // Passes over null entries, classes too small to hold a name and classes without one; the
    // others still register.
    if (each && each->size >= offsetof(tavrin_task_class, name) + sizeof(each->name) && each->name)
      TaskClassRegistry::shared().add(*each, this);
  }
  return std::nullopt;
}

const TaskClass* PluginBundle::classNamed(std::string_view name) const {
  return TaskClassRegistry::shared().classNamed(name, this);
}

}  // namespace tavrin::platform
