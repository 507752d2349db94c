#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::files {

// Calls `visit` with the path, relative to `folder`, of every item below it at any depth: files
// and folders alike, a folder before what it holds, in the order the file system lists them.
// Links are listed but never followed, so a loop of links cannot keep the listing going; a
// folder below that cannot be opened is listed without its contents. Answers false, having
// visited nothing, when `folder` itself cannot be listed.
bool forEachSubpath(const std::string& folder,
                    const std::function<void(std::string_view relativePath)>& visit);

// The same listing done by several threads at once (fileWorkThreads()): the relative paths for
// which `keep` answers true, in the order in which forEachSubpath visits them. `keep` is called
// on any of the threads, by several at the same time. None when `folder` cannot be listed.
std::optional<std::vector<std::string>> subpathsWhere(
    const std::string& folder, const std::function<bool(std::string_view relativePath)>& keep);

}  // namespace tavrin::files
