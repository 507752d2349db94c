#pragma once
#include <filesystem>
#include <string>

namespace tavrin::server {

// The computer's user-visible name: PRETTY_HOSTNAME of the machine information file when it
// sets one, else the host name.
std::string computerName();

// The PRETTY_HOSTNAME value of a machine information file (shell-style KEY=VALUE lines, values
// optionally quoted); empty when the file is missing or does not set it.
std::string prettyHostnameFrom(const std::filesystem::path& machineInfo);

}  // namespace tavrin::server
