#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "tools/pack/packer.h"

namespace tavrin::tools {

// The Debian package name made from an application's name: lower case, letters, digits and
// "+-." only; none when nothing usable is left.
std::optional<std::string> debianPackageName(const std::string& name);

// Makes a Debian package of a packed bundle: the bundle under /opt/<package>/, its desktop
// entry and icon in the standard folders, a launcher /usr/bin/<package>, and Depends computed
// by dpkg-shlibdeps from the bundle's binaries. Answers the failure's description, or nothing.
std::optional<std::string> makeDebianPackage(const PackOptions& options,
                                             const std::filesystem::path& debFile);

// The package file's name beside the bundle: <package>_<version>_<architecture>.deb.
std::optional<std::filesystem::path> debianPackageFile(const PackOptions& options);

}  // namespace tavrin::tools
