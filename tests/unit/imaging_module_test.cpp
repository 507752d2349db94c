// The imaging module, loaded on first use: where it is looked for, and what an unusable one
// gives instead of a codec.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "tests/unit/temporary_folder.h"
#include "writer/imaging_module.h"

namespace tavrin::writer {
namespace {

// The vector is compared whole, so order counts as well as content. For
// /opt/Notes.app/Contents/Linux/tavrin, the folder holding the executable comes first, then the
// lib folder beside it.
TEST(ImagingModule, IsLookedForBesideTheShellAndInTheLibraryFolderOfItsTree) {
  EXPECT_EQ(imagingModuleCandidates("/opt/Notes.app/Contents/Linux/tavrin"),
            (std::vector<std::filesystem::path>{
                "/opt/Notes.app/Contents/Linux/imaging/libtavrin-imaging.so",
                "/opt/Notes.app/Contents/lib/imaging/libtavrin-imaging.so"}));
}

// The C library's file: a library that holds no codec.
std::filesystem::path cLibrary() {
  // Zeroed first, so a failed lookup leaves dli_fname null and the function returns an empty path.
  // printf serves only as an address known to lie inside the C library.
  Dl_info info{};
  ::dladdr(reinterpret_cast<void*>(&std::printf), &info);
  return info.dli_fname ? info.dli_fname : "";
}

TEST(ImagingModule, AnUnusableModuleGivesTheReasonAndNoCodec) {
  test::TemporaryFolder folder;
  std::filesystem::path notLibrary = folder.path() / "text.so";
  std::ofstream(notLibrary) << "not a shared object";
  std::filesystem::path missing = folder.path() / "missing.so";
  // Each reason only has to occur within the failure text, so the loader may add words around it.
  // In the second case the missing candidate comes first, so the text must also name the later
  // file, which exists but cannot be loaded.
  struct Case {
    const char* what;
    std::vector<std::filesystem::path> candidates;
    std::string reason;
  } cases[] = {
      {"nothing there", {missing}, "no imaging module at " + missing.string()},
      {"a file that is no library", {missing, notLibrary}, notLibrary.string()},
      {"a library without the codec",
       {cLibrary()},
       cLibrary().string() + " holds no picture codec"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    std::string failure;
    EXPECT_EQ(ImagingModule::open(each.candidates, failure), nullptr);
    EXPECT_NE(failure.find(each.reason), std::string::npos) << failure;
  }
}

TEST(ImagingModule, TheBuiltModuleDecodesAPicture) {
  // The link resolves to the running test program, so the built module must lie in one of the two
  // places derived from that program's own folder.
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe");
  std::string failure;
  auto module = ImagingModule::open(imagingModuleCandidates(executable), failure);
  ASSERT_NE(module, nullptr) << failure;
  // A 1 x 1 GIF.
  const std::string gif(
      "GIF89a\1\0\1\0\x80\0\0\0\0\0\xff\xff\xff!\xf9\4\1\0\0\0\0,\0\0\0\0\1\0\1\0\0\2\2D\1\0;", 42);
  std::unique_ptr<PictureImage> image = module->codec().decode(gif, "GIF", failure);
  ASSERT_NE(image, nullptr) << failure;
  EXPECT_EQ(image->width(), 1);
  EXPECT_EQ(image->height(), 1);
  // The six signature bytes alone name the format but hold no picture, so the codec must return
  // null for them.
  EXPECT_EQ(module->codec().decode("GIF89a", "GIF", failure), nullptr);
}

}  // namespace
}  // namespace tavrin::writer
