#pragma once
#include <string_view>

#include "channel/origin_policy.h"

namespace tavrin::webext {

// Why the load policy refused a URL, as the log tells the page's author.
enum class LoadRefusal {
  // The file lies outside the public folder, or is no file: URL of this machine.
  Outside,
  // The path leads into the public folder and names nothing there.
  Missing,
};

LoadRefusal refusalOf(const bridge::OriginPolicy& policy, std::string_view url);

}  // namespace tavrin::webext
