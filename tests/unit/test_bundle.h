/*
 * Builds a small application bundle on disk and opens it through the platform's own Bundle::at, so
 * tests read a real Info.plist. The caller owns the folder and must keep it while the bundle's
 * files are needed.
 */
#pragma once
// A bundle in a temporary folder, with the Info.plist and public files a test gives it.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/atomic_file.h"
#include "platform/bundle.h"
#include "platform/json.h"
#include "platform/property_list.h"
#include "tests/unit/temporary_folder.h"

namespace tavrin::test {

inline platform::Bundle makeBundle(const std::filesystem::path& folder, const Json& info,
                                   const std::map<std::string, std::string>& publicFiles = {}) {
  auto bundlePath = folder / "Probe.app";
  std::filesystem::create_directories(bundlePath / "Contents" / "Resources" / "public");
  platform::writeFileAtomically(bundlePath / "Contents" / "Info.plist",
                                *platform::toXmlPropertyList(info));
  for (const auto& [relative, text] : publicFiles) {
    // A key may contain subfolders: "js/a.js" first creates public/js, since ofstream does not
    // create missing folders.
    auto path = bundlePath / "Contents" / "Resources" / "public" / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  return *platform::Bundle::at(bundlePath);
}

}  // namespace tavrin::test
