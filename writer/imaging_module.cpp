/*
 * Finds the imaging module on disk, loads it with dlopen and hands out the one codec it exports.
 * pictureCodec() ties the steps together: its first call derives the candidate paths from the
 * running executable, opens the module and keeps the outcome in a function static that later calls
 * reuse. The reason for a failure travels back in a string and is logged there once.
 */
#include "writer/imaging_module.h"

#include <dlfcn.h>

#include <system_error>

#include "platform/log.h"

namespace tavrin::writer {

// The first regular file decides: if it does not load or yields no codec, later candidates are not
// tried. `failure` is written only when the result is null.
std::unique_ptr<ImagingModule> ImagingModule::open(
    const std::vector<std::filesystem::path>& candidates, std::string& failure) {
  std::error_code error;
  for (const std::filesystem::path& path : candidates) {
    if (!std::filesystem::is_regular_file(path, error)) continue;
    // Never unmapped: the imaging library's exit handlers and any picture still held at exit
    // refer to its code.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
      const char* reason = ::dlerror();
      failure = reason ? reason : "cannot load " + path.string();
      return nullptr;
    }
    auto entry = reinterpret_cast<PictureCodecEntry>(::dlsym(handle, kPictureCodecSymbol));
    PictureCodec* codec = entry ? entry() : nullptr;
    if (!codec) {
      failure = path.string() + " holds no picture codec";
      ::dlclose(handle);
      return nullptr;
    }
    return std::unique_ptr<ImagingModule>(new ImagingModule(handle, codec));
  }
  failure = "no imaging module";
  for (size_t at = 0; at < candidates.size(); ++at)
    failure += (at == 0 ? " at " : " or ") + candidates[at].string();
  return nullptr;
}

ImagingModule::~ImagingModule() { ::dlclose(handle_); }

std::vector<std::filesystem::path> imagingModuleCandidates(
    const std::filesystem::path& executable) {
  // For /opt/app/bin/tavrin this gives the imaging folder in /opt/app/bin, then
  // /opt/app/lib/imaging.
  std::filesystem::path folder = executable.parent_path();
  return {folder / "imaging" / kImagingModuleName,
          folder.parent_path() / "lib" / "imaging" / kImagingModuleName};
}

PictureCodec* pictureCodec() {
  // A failed load is kept as null too, so it is not retried; threads that arrive during the first
  // call wait for its result.
  static const std::unique_ptr<ImagingModule> module = [] {
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    std::string failure = error ? "cannot find the running executable: " + error.message() : "";
    std::unique_ptr<ImagingModule> opened;
    if (!error) opened = ImagingModule::open(imagingModuleCandidates(executable), failure);
    if (!opened) log::error("pictures can be neither decoded nor encoded: %s", failure.c_str());
    return opened;
  }();
  return module ? &module->codec() : nullptr;
}

}  // namespace tavrin::writer
