#pragma once
// A file writer on the headless backend, called through its exposure table as the page calls
// it, with its answers read back from the web view's evaluated scripts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bridge/bridge_class.h"
#include "tests/unit/bridge_fixture.h"
#include "writer/binary_file_writer.h"

namespace tavrin::test {

struct WriterFixture {
  BridgeFixture base;
  std::filesystem::path folder = base.folder.path() / "files";
  std::shared_ptr<writer::BinaryFileWriter> writer = std::make_shared<writer::BinaryFileWriter>(
      bridge::BridgeObjectContext{base.shell, base.webView});

  WriterFixture() { std::filesystem::create_directories(folder); }

  bridge::ScriptResult call(std::string_view scriptName, const std::string& argument) {
    const auto* operation = writer->bridgeClass().callable(scriptName);
    if (!operation) throw std::logic_error("no operation " + std::string(scriptName));
    bridge::Argument text = bridge::Argument::text(argument);
    return operation->invoke(*writer, bridge::Arguments(&text, 1));
  }
  bridge::ScriptResult call(std::string_view scriptName, const Json& argument) {
    return call(scriptName, argument.dump());
  }

  // The results passed to the callback "cb" since the last look, after the main loop ran.
  std::vector<Json> answers() {
    base.platform.queue().drain();
    std::vector<Json> results;
    for (const std::string& script : base.webView->evaluated) {
      EXPECT_TRUE(script.starts_with("cb(") && script.ends_with(");")) << script;
      results.push_back(Json::parse(script.substr(3, script.size() - 5)));
    }
    base.webView->evaluated.clear();
    return results;
  }
  // The one answer expected.
  Json answer() {
    std::vector<Json> all = answers();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? Json() : all.front();
  }

  std::string path(const std::string& name) const { return (folder / name).string(); }
};

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace tavrin::test
