// Frames on an authenticated bridge connection: the first byte is the frame's kind, the rest
// its body, answered by the dispatcher of a page with a test object installed, as the
// application answers a web process.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "bridge/bridge_dispatcher.h"
#include "bridge/bridge_object_table.h"
#include "bridge/web_view_delegate.h"
#include "tests/unit/bridge_fixture.h"

using namespace tavrin;

namespace {
struct Page {
  Page() {
    bridge::BridgeObjectFactory echo{
        "echo",
        0,
        [](const bridge::BridgeObjectContext& context) { return test::makeEcho(context); },
        {}};
    delegate = std::make_unique<bridge::WebViewDelegate>(
        fixture.shell, fixture.webView,
        std::make_shared<bridge::BridgeObjectTable>(std::vector{echo}));
    registration = pages.add(*delegate);
  }
  test::BridgeFixture fixture;
  bridge::BridgePages pages;
  std::unique_ptr<bridge::WebViewDelegate> delegate;
  std::unique_ptr<bridge::BridgePages::Registration> registration;
  bridge::OriginPolicy policy{fixture.bundle.publicPath().string(), {"http://127.0.0.1:8123"}};
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Page page;
  if (size == 0) return 0;
  bridge::BridgeDispatcher dispatcher(page.pages, page.policy);
  bridge::WireWriter reply;
  auto kind = static_cast<bridge::protocol::Kind>(data[0]);
  std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  dispatcher.handle(kind, body, reply);
  page.fixture.platform.queue().drain();
  return 0;
}
