// The open and save panels: the page configures them through its argument object and gets the
// user's choice through its callback once the panel has closed.
#include <algorithm>
#include <iterator>
#include <optional>

#include "bridge/callback_method.h"
#include "bridge/util_tool.h"
#include "bridge/value_conversion.h"
#include "platform/log.h"
#include "platform/replaced_file.h"
#include "window/file_description.h"
#include "window/page_grants.h"
#include "window/panels.h"
#include "window/text_list.h"

namespace tavrin::window {

using bridge::Argument;
using bridge::booleanOr;
using bridge::textOr;
using bridge::UtilTool;
using platform::FilePanel;

namespace {
constexpr const char* kOpenName = "-[Window openFile:]";
constexpr const char* kSaveName = "-[Window saveFile:]";
constexpr const char* kDefaultLabel = "File Format:";
constexpr const char* kDefaultFileName = "Undefined";

// A key that is absent gives none, which callers keep apart from a list that is present but empty:
// their value_or replaces only the absent one.
std::optional<std::vector<std::string>> textListOr(const Json& object, const char* key) {
  const Json* value = UtilTool::member(object, key);
  if (!value) return std::nullopt;
  return readTextList(*value, key);
}

// Builds one entry per type in the order of `types`, so that an entry's index also finds its type:
// "png" becomes "png file(.png)".
std::vector<std::string> entriesNamingTypes(const std::vector<std::string>& types) {
  std::vector<std::string> entries;
  for (const std::string& type : types) entries.push_back(type + " file(." + type + ")");
  return entries;
}
}  // namespace

// The panel is stored before it is configured and run, because a format choice made while it is
// open reaches it through panel_.
std::shared_ptr<FilePanel> Panels::newPanel(FilePanel::Kind kind) {
  panel_ = context_.shell.platform.filePanels().createPanel(kind);
  return panel_;
}

// `entries` is what the user sees and `types` is what a choice applies; they are matched by
// position alone, and nothing here checks that they have the same length.
void Panels::addFormatChooser(FilePanel& panel, const std::vector<std::string>& types,
                              std::vector<std::string> entries, std::string label) {
  // The list is copied because the handler below reads it later, after the caller's own list may
  // be gone.
  types_ = types;
  panel.settings().formatChooser = platform::FormatChooser{std::move(label), std::move(entries)};
  // This overrides the value saveFile takes from `canSelectHiddenExt`, so the chooser has to be
  // added after that setting.
  panel.settings().canSelectHiddenExtension = false;
  // The handler holds a bare `this`, so this object must outlive any choice made in the panel.
  panel.setFormatChooserHandler([this](int index) { comboBoxSelectionDidChange(index); });
}

void Panels::openFile(const Argument& argument) {
  answerThroughCallback(
      context_, kOpenName, argument, [&](const Json& object) -> std::optional<Json> {
        log::system("properties = %s%s [Line %d] ", UtilTool::argumentsAsJSON(object).c_str(),
                    kOpenName, __LINE__);
        std::optional<std::vector<std::string>> types = textListOr(object, "types");
        std::optional<std::vector<std::string>> descriptions = textListOr(object, "typesDescript");
        // These two also decide the shape of the answer; see openPanelResult.
        bool multiple = booleanOr(object, "allowMulSelection", false);
        bool compatible = booleanOr(object, "compatible", false);
        std::shared_ptr<FilePanel> panel = newPanel(FilePanel::Kind::Open);
        platform::FilePanelSettings& settings = panel->settings();
        settings.prompt = textOr(object, "prompt", "");
        settings.canChooseFiles = booleanOr(object, "canChooseFiles", true);
        settings.canChooseDirectories = booleanOr(object, "canChooseDir", false);
        settings.allowsMultipleSelection = multiple;
        settings.canCreateDirectories = booleanOr(object, "canCreateDir", false);
        settings.allowsOtherFileTypes = booleanOr(object, "allowOtherFileTypes", false);
        // With no types, or an empty list, the panel's own default stays in force.
        if (types && !types->empty()) panel->setAllowedFileTypes(*types);
        settings.message = textOr(object, "panelMessage", "");
        settings.title = textOr(object, "title", "");
        // The chooser is off here unless the page asks for it, while saveFile shows it by default.
        // Missing descriptions give an empty entry list here; saveFile makes entries from the
        // types instead.
        if (types && !types->empty() && booleanOr(object, "enableFileFormatCombox", false))
          addFormatChooser(*panel, *types, descriptions.value_or(std::vector<std::string>{}),
                           textOr(object, "label", kDefaultLabel));
        Json result{{"success", false}};
        // Holding the view here keeps it alive while the panel runs; if it has already gone, the
        // panel is given a null pointer.
        auto view = context_.webView.lock();
        if (!panel->runModal(view.get()) || panel->chosenPaths().empty()) return result;
        return openPanelResult(*panel, multiple, compatible);
      });
}

// Gives one of two shapes: a single flat record, or `filesArray` with `filesCount` and
// `parentDir`. Either way the grants are made before the result is returned, and so before it can
// reach the page.
Json Panels::openPanelResult(const FilePanel& panel, bool multiple, bool compatible) {
  // Items the page could not name back are left out; with none left the answer is a cancel's.
  std::vector<std::string> chosen;
  std::ranges::copy_if(panel.chosenPaths(), std::back_inserter(chosen), passesToPage);
  if (chosen.empty()) return Json{{"success", false}};
  // The flat record needs both conditions: a single choice without `compatible` still comes back
  // as a `filesArray` of one.
  if (!multiple && compatible) {
    Json result = fileDescriptionRecord(chosen.front(), ParentDir::Include, offer_);
    result["success"] = true;
    grantToPage(context_, chosen.front());
    return result;
  }
  Json result{{"success", false}};
  Json records = Json::array();
  for (const std::string& path : chosen) {
    records.push_back(fileDescriptionRecord(path, ParentDir::Omit, offer_));
    // Each pass overwrites the value, so with items from several folders the last item's folder
    // remains.
    result["parentDir"] = namePartsOf(path).parentDir;
  }
  result["filesArray"] = std::move(records);
  result["success"] = true;
  // Counts what is left after the filter: three chosen items, one of which fails passesToPage,
  // give 2.
  result["filesCount"] = chosen.size();
  for (const std::string& path : chosen) grantToPage(context_, path);
  return result;
}

void Panels::saveFile(const Argument& argument) {
  answerThroughCallback(
      context_, kSaveName, argument, [&](const Json& object) -> std::optional<Json> {
        std::optional<std::vector<std::string>> types = textListOr(object, "types");
        std::optional<std::vector<std::string>> descriptions = textListOr(object, "typesDescript");
        std::shared_ptr<FilePanel> panel = newPanel(FilePanel::Kind::Save);
        platform::FilePanelSettings& settings = panel->settings();
        settings.prompt = textOr(object, "prompt", "");
        settings.canSelectHiddenExtension = booleanOr(object, "canSelectHiddenExt", true);
        settings.canCreateDirectories = booleanOr(object, "canCreateDir", true);
        settings.allowsOtherFileTypes = booleanOr(object, "allowOtherFileTypes", false);
        settings.nameFieldStringValue = textOr(object, "fileName", kDefaultFileName);
        settings.extensionHidden = booleanOr(object, "extensionHidden", true);
        if (types && !types->empty()) panel->setAllowedFileTypes(*types);
        settings.message = textOr(object, "panelMessage", "");
        settings.title = textOr(object, "title", "");
        // Only absent descriptions are replaced by entries made from the types; an empty list from
        // the page is kept as it is.
        if (types && !types->empty() && booleanOr(object, "enableFileFormatCombox", true))
          addFormatChooser(*panel, *types, descriptions.value_or(entriesNamingTypes(*types)),
                           textOr(object, "label", kDefaultLabel));
        Json result{{"success", false}};
        auto view = context_.webView.lock();
        if (!panel->runModal(view.get()) || panel->chosenPaths().empty()) return result;
        std::string path = panel->chosenPaths().front();
        // This check comes before the existing file is set aside, so a path that cannot be handed
        // to the page leaves the disk untouched.
        if (!passesToPage(path)) return result;
        // The page finds nothing at the chosen path; the replaced file waits in the trash.
        platform::setAsideReplacedFile(context_.shell.platform.fileManager(), path);
        // The record replaces the whole prepared answer, including its `success` false, which is
        // why `success` is set again afterwards.
        result = savedFileRecord(path);
        grantToPage(context_, path);
        result["success"] = true;
        return result;
      });
}

// Does nothing without a current panel or types, or for an index outside the list. With types
// "png" and "jpg", index 1 leaves only "jpg" allowed, and index 2 changes nothing.
void Panels::comboBoxSelectionDidChange(int index) {
  if (!panel_ || !types_ || index < 0) return;
  // The page supplies the descriptions separately, so the chooser may have more entries than there
  // are types. The index is known not to be negative here, so the cast keeps its value.
  if (static_cast<size_t>(index) >= types_->size()) return;
  panel_->setAllowedFileTypes({(*types_)[static_cast<size_t>(index)]});
}

}  // namespace tavrin::window
