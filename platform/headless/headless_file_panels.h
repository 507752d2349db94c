#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_panel.h"

namespace tavrin::platform::headless {

// A panel answered by the test's script. While `answer` runs the panel is "on screen": the
// script may pick entries of the format chooser as a user would.
class HeadlessFilePanel final : public FilePanel {
 public:
  using Answer = std::function<std::optional<std::vector<std::string>>(HeadlessFilePanel&)>;

  HeadlessFilePanel(Kind kind, Answer answer) : FilePanel(kind), answer_(std::move(answer)) {}

  bool runModal(const WebView* webView) override {
    shownOn = webView;
    ++runs;
    auto paths = answer_ ? answer_(*this) : std::nullopt;
    chosenPaths_ = paths.value_or(std::vector<std::string>{});
    return paths.has_value();
  }

  // Test side: the user picks entry `index` of the format chooser.
  void pickFormat(int index) { formatChooserSelectionChanged(index); }

  const WebView* shownOn = nullptr;
  int runs = 0;

 private:
  Answer answer_;
};

// Panels made for the system; `answer` decides each one's outcome (none cancels), and a
// missing answer cancels every panel.
class HeadlessFilePanels final : public FilePanels {
 public:
  std::shared_ptr<FilePanel> createPanel(FilePanel::Kind kind) override {
    auto panel = std::make_shared<HeadlessFilePanel>(kind, answer);
    made.push_back(panel);
    return panel;
  }

  HeadlessFilePanel::Answer answer;
  std::vector<std::shared_ptr<HeadlessFilePanel>> made;
};

}  // namespace tavrin::platform::headless
