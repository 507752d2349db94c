#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "writer/picture_codec.h"

namespace tavrin::writer {

// The imaging module, opened from the first of `candidates` that exists. It stays mapped for
// the rest of the process (pictures made by it may outlive this object), so the codec it
// answers stays valid.
class ImagingModule {
 public:
  static std::unique_ptr<ImagingModule> open(const std::vector<std::filesystem::path>& candidates,
                                             std::string& failure);
  ~ImagingModule();
  ImagingModule(const ImagingModule&) = delete;
  ImagingModule& operator=(const ImagingModule&) = delete;

  PictureCodec& codec() const { return *codec_; }

 private:
  ImagingModule(void* handle, PictureCodec* codec) : handle_(handle), codec_(codec) {}
  void* handle_;
  PictureCodec* codec_;
};

// Where the module of this build sits beside `executable`: in the imaging folder beside it in a
// bundle, or in lib/imaging of the build or installation tree around it.
std::vector<std::filesystem::path> imagingModuleCandidates(const std::filesystem::path& executable);

// The codec of the process's imaging module, loaded on the first call; none, after one logged
// error, when the module cannot be loaded.
PictureCodec* pictureCodec();

}  // namespace tavrin::writer
