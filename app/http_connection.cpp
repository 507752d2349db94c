#include "app/http_connection.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

#include "app/http_file_response.h"

namespace tavrin::app {

namespace {
namespace fs = std::filesystem;

// How often a held-back response looks whether its client has gone.
constexpr std::chrono::milliseconds kPeerCheckInterval{200};

// The request path's steps with "." and empty steps dropped and ".." applied; none when ".."
// would climb above the root.
std::optional<std::vector<std::string_view>> normalizedSteps(std::string_view path) {
  std::vector<std::string_view> steps;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view step = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      if (steps.empty()) return std::nullopt;
      steps.pop_back();
      continue;
    }
    steps.push_back(step);
  }
  return steps;
}

bool isWithin(const fs::path& candidate, const fs::path& root) {
  auto [rootEnd, candidateAt] =
      std::mismatch(root.begin(), root.end(), candidate.begin(), candidate.end());
  return rootEnd == root.end();
}
}  // namespace

std::optional<fs::path> HTTPConnection::filePathForURI(std::string_view path) const {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  std::optional<std::vector<std::string_view>> steps = normalizedSteps(path);
  if (!steps) return std::nullopt;
  fs::path mapped = config_.documentRoot;
  for (std::string_view step : *steps) mapped /= fs::path(step);
  std::error_code error;
  if (fs::is_directory(mapped, error)) mapped /= kIndexName;
  fs::path resolved = fs::canonical(mapped, error);
  if (error || !isWithin(resolved, config_.documentRoot)) return std::nullopt;
  if (!fs::is_regular_file(resolved, error)) return std::nullopt;
  return resolved;
}

std::shared_ptr<HTTPResponse> HTTPConnection::httpResponseForMethod(std::string_view,
                                                                    std::string_view path) {
  return responseForFile(filePathForURI(path));
}

std::shared_ptr<HTTPResponse> HTTPConnection::responseForFile(const std::optional<fs::path>& file) {
  if (!file) return nullptr;
  return HTTPFileResponse::open(*file);
}

bool HTTPConnection::waitForResponseHeaders(HTTPResponse& response,
                                            const std::function<bool()>& peerClosed) {
  // The response's lock is never taken while this object's lock is held: the response reports
  // to this object while it holds its own.
  while (response.delayResponseHeaders()) {
    if (peerClosed()) {
      response.connectionDidClose();
      return false;
    }
    std::unique_lock lock(mutex_);
    dataAvailable_.wait_for(lock, kPeerCheckInterval, [this] { return hasAvailableData_; });
    hasAvailableData_ = false;
  }
  return true;
}

void HTTPConnection::responseHasAvailableData() {
  {
    std::lock_guard lock(mutex_);
    hasAvailableData_ = true;
  }
  dataAvailable_.notify_all();
}

}  // namespace tavrin::app
