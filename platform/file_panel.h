#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::platform {

class WebView;

// The label and entries of a format chooser shown under a panel's file list.
struct FormatChooser {
  std::string label;
  std::vector<std::string> entries;
};

// What a panel is set up with. Extensions are given without their dot; an empty list of
// allowed types allows every type.
struct FilePanelSettings {
  std::string prompt;
  std::string title;
  std::string message;
  std::vector<std::string> allowedFileTypes;
  bool canChooseFiles = true;
  bool canChooseDirectories = false;
  bool allowsMultipleSelection = false;
  bool canCreateDirectories = false;
  bool allowsOtherFileTypes = false;
  bool canSelectHiddenExtension = false;
  bool extensionHidden = false;
  // Save panels: the name first shown in the name field.
  std::string nameFieldStringValue;
  // An item the panel starts at, selected in its folder; empty for the platform's choice.
  std::string startLocation;
  // The folder the panel opens in, where no start location is given; empty for the
  // platform's choice.
  std::string startFolder;
  std::optional<FormatChooser> formatChooser;
};

// An open or save panel. It is set up field by field, then run modally; while it runs, its
// allowed types may change (the format chooser narrows them). Main thread.
class FilePanel {
 public:
  enum class Kind { Open, Save };
  using SelectionHandler = std::function<void(int index)>;

  explicit FilePanel(Kind kind) : kind_(kind) {}
  virtual ~FilePanel() = default;
  FilePanel(const FilePanel&) = delete;
  FilePanel& operator=(const FilePanel&) = delete;

  Kind kind() const { return kind_; }
  const FilePanelSettings& settings() const { return settings_; }
  FilePanelSettings& settings() { return settings_; }

  // Allowed types take effect at once, also while the panel is shown.
  void setAllowedFileTypes(std::vector<std::string> types) {
    settings_.allowedFileTypes = std::move(types);
    allowedFileTypesChanged();
  }
  // Called with the entry's index (-1 for none) whenever the user picks another entry of the
  // format chooser; the first entry is selected before any handler is set.
  void setFormatChooserHandler(SelectionHandler handler) { selectionHandler_ = std::move(handler); }

  // Shows the panel modal on the window that holds `webView` (on none when it is null) and
  // keeps the main loop running until the user closes it. Answers whether the user
  // confirmed; the chosen paths are then in chosenPaths(), in the panel's order. An open panel
  // answers only items that exist. A save panel answers one path, already confirmed by the
  // user when it names an existing file, and carrying an allowed extension when the panel
  // allows only some types.
  virtual bool runModal(const WebView* webView) = 0;
  const std::vector<std::string>& chosenPaths() const { return chosenPaths_; }

 protected:
  virtual void allowedFileTypesChanged() {}
  void formatChooserSelectionChanged(int index) {
    if (selectionHandler_) selectionHandler_(index);
  }
  std::vector<std::string> chosenPaths_;

 private:
  Kind kind_;
  FilePanelSettings settings_;
  SelectionHandler selectionHandler_;
};

class FilePanels {
 public:
  virtual ~FilePanels() = default;
  virtual std::shared_ptr<FilePanel> createPanel(FilePanel::Kind kind) = 0;
};

}  // namespace tavrin::platform
