/*
 * Stands in for the desktop in tests. The platform object owns the services and hands out
 * references to them, and what the code under test asked for is kept in members that the test
 * reads. Each window is created together with its web view, and both turn calls into state changes
 * and recorded lists. Little happens by itself: posted work and descriptor watches wait until the
 * test drains or turns the main queue, and a page's or user's events come from the test-side
 * methods.
 */
#pragma once
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/headless/headless_alert_service.h"
#include "platform/headless/headless_application_control.h"
#include "platform/headless/headless_dock_tile.h"
#include "platform/headless/headless_file_manager.h"
#include "platform/headless/headless_file_panels.h"
#include "platform/headless/headless_fonts.h"
#include "platform/headless/headless_main_screen.h"
#include "platform/headless/headless_notifications.h"
#include "platform/headless/headless_pasteboard.h"
#include "platform/headless/headless_power_events.h"
#include "platform/headless/headless_recent_documents.h"
#include "platform/headless/headless_screen_capture.h"
#include "platform/headless/headless_sound_player.h"
#include "platform/headless/headless_status_icons.h"
#include "platform/headless/headless_user_folders.h"
#include "platform/headless/headless_workspace.h"
#include "platform/platform.h"
#include "platform/web_view.h"
#include "platform/window.h"

namespace tavrin::platform::headless {

// The mutex guards the posted work alone, so any thread may call post(). The list of watches has
// no lock and belongs to the thread that turns the loop.
class HeadlessMainQueue final : public MainQueue {
 public:
  HeadlessMainQueue();
  // Work still pending is dropped without being run.
  ~HeadlessMainQueue() override;

  void post(std::function<void()> work) override;
  bool isMainThread() const override { return std::this_thread::get_id() == mainThread_; }
  // Counts posted work only; a descriptor that is ready does not show here.
  bool hasPendingWork() override { return pendingCount() > 0; }
  // The watch lasts as long as the returned handle. The handle refers back to the queue, so it
  // must be destroyed before the queue is.
  std::unique_ptr<FdWatch> watchReadable(int fd, std::function<void()> ready) override;
  std::unique_ptr<FdWatch> watchWritable(int fd, std::function<void()> ready) override;

  // Runs posted work, including work that it posts, until none is left; answers how many ran.
  size_t drain();
  // Another thread may post right after the count is taken, so it is a snapshot.
  size_t pendingCount();
  // Waits up to `timeout` for watched descriptors, calls the ready ones, then drains.
  void runOnce(std::chrono::milliseconds timeout);
  // Turns the loop until `done` answers true or `timeout` has passed; answers `done()`.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

 private:
  struct Watch;
  class WatchHandle;

  // The thread that constructs the queue counts as the main thread from then on.
  std::thread::id mainThread_ = std::this_thread::get_id();
  std::mutex mutex_;
  // Filled at the back and emptied from the front, so work runs in the order it was posted.
  std::deque<std::function<void()>> pending_;
  // Descriptors that are ready in the same round are served in the order they were registered.
  std::vector<std::shared_ptr<Watch>> watches_;
};

// A page that never loads or runs anything. Requests are recorded in order, and the test plays the
// page's part by reporting the end of a load, a drop or the answer to a close question.
class HeadlessWebView final : public WebView {
 public:
  void applySettings(const WebViewSettings& settings) override { settings_ = settings; }
  void loadUri(const std::string& uri) override { loads.push_back(uri); }
  // Only counted: a reload adds nothing to `loads`, so uri() stays the same.
  void reload() override { ++reloads; }
  // The address asked for last, whether or not finishLoad() has been called for it.
  std::string uri() const override { return loads.empty() ? "" : loads.back(); }
  void evaluateScript(const std::string& script) override { evaluated.push_back(script); }
  void grantFileLoads(const std::vector<std::string>& paths) override {
    // Grants add up over calls, and a path granted twice is listed twice.
    granted.insert(granted.end(), paths.begin(), paths.end());
  }
  std::uint64_t pageId() const override { return pageId_; }
  void setDropHandler(DropHandler handler) override { dropHandler_ = std::move(handler); }
  void setLoadFinishedHandler(LoadFinishedHandler handler) override {
    loadFinished_ = std::move(handler);
  }
  // The view does not own the delegate, which must stay alive for as long as it is used through
  // uiDelegate().
  void setUiDelegate(WebViewUiDelegate* delegate) override { uiDelegate_ = delegate; }
  // The answer is kept rather than called, so the question stays open until answerClose().
  void askToClose(CloseAnswer answer) override { closeQuestions.push_back(std::move(answer)); }

  // Test side: what the system did, and events as a user would cause them.
  const WebViewSettings& settings() const { return settings_; }
  // Answers what the drag source would be told: whether the drop was taken.
  bool drop(const std::vector<std::string>& items) { return dropHandler_ && dropHandler_(items); }
  void finishLoad() {
    if (loadFinished_) loadFinished_();
  }
  std::string bridgeToken() const override { return bridgeToken_; }
  // The page's web process announces the token it was given.
  void announceBridgeToken(std::string token) { bridgeToken_ = std::move(token); }
  WebViewUiDelegate* uiDelegate() const { return uiDelegate_; }
  // The view of the page that opened this one, when a page's request made it.
  const WebView* openedBy = nullptr;

  std::vector<std::string> loads;
  std::vector<std::string> evaluated;
  // Every path granted to the page, in order.
  std::vector<std::string> granted;
  int reloads = 0;
  // The askToClose questions not yet answered; answerClose gives each the user's answer.
  std::vector<CloseAnswer> closeQuestions;
  void answerClose(bool mayClose) {
    // The list is emptied before the first answer is called. An answer that asks to close again
    // thus adds to a fresh list, without disturbing this loop, and waits for the next
    // answerClose().
    for (CloseAnswer& answer : std::exchange(closeQuestions, {})) answer(mayClose);
  }

 private:
  // One counter serves all views in the process: the first gets 1, the next 2, and so on, so an id
  // is not used again after its view is gone.
  static inline std::uint64_t nextPageId_ = 1;
  std::uint64_t pageId_ = nextPageId_++;
  WebViewSettings settings_;
  DropHandler dropHandler_;
  LoadFinishedHandler loadFinished_;
  std::string bridgeToken_;
  WebViewUiDelegate* uiDelegate_ = nullptr;
};

// Visible, minimised, maximised and fullscreen are separate flags. A window that is shown and then
// minimised therefore still answers true to isVisible().
class HeadlessWindow final : public Window {
 public:
  explicit HeadlessWindow(const WindowOptions& options);

  // Showing also brings a minimised window back, whereas hide() leaves the minimised flag alone.
  void show() override {
    visible_ = true;
    minimized_ = false;
  }
  void hide() override { visible_ = false; }
  bool isVisible() const override { return visible_; }
  void setTitle(const std::string& title) override { title_ = title; }
  Rect frame() const override { return frame_; }
  void setFrame(const Rect& frame) override;
  // Limits take effect at the next setFrame(); the current frame is not fitted to them.
  void setMinSize(Size size) override { minSize_ = size; }
  // A side of 0 is unlimited, each side on its own: {0, 500} allows any width but caps the height
  // at 500.
  void setMaxSize(Size size) override { maxSize_ = size; }
  double titleBarHeight() const override { return fullscreen_ ? 0 : kTitleBarHeight; }
  void minimize() override { minimized_ = true; }
  bool isMinimized() const override { return minimized_; }
  void unminimize() override { minimized_ = false; }
  void maximize() override;
  bool isMaximized() const override { return maximized_; }
  void toggleFullscreen() override;
  bool isFullscreen() const override { return fullscreen_; }
  std::shared_ptr<WebView> webView() const override { return webView_; }
  void setResizeHandler(Handler handler) override { resize_ = std::move(handler); }
  void setFrameChangedHandler(Handler handler) override { frameChanged_ = std::move(handler); }
  void setWillCloseHandler(Handler handler) override { willClose_ = std::move(handler); }
  void setCloseRequestHandler(CloseRequestHandler handler) override {
    closeRequest_ = std::move(handler);
  }

  // Test side.
  static constexpr double kTitleBarHeight = 22;
  // What maximize() fills, within the window's size limits. It is shared by all windows and
  // separate from HeadlessMainScreen, so a test that changes one must change the other itself if
  // they are to agree.
  static inline Rect screen{0, 0, 1280, 800};
  // Closes as a user would: the close request handler may refuse, and then nothing changes.
  // Otherwise the will-close handler runs while the window still counts as visible.
  void close();
  const std::string& title() const { return title_; }
  Size minSize() const { return minSize_; }
  Size maxSize() const { return maxSize_; }
  // The same object that webView() answers, with its test side in reach.
  HeadlessWebView& headlessWebView() const { return *webView_; }
  MenuModel* menus() const { return menus_; }

 private:
  // Shared, so code that keeps the pointer from webView() can go on using the view after the
  // window is gone.
  std::shared_ptr<HeadlessWebView> webView_ = std::make_shared<HeadlessWebView>();
  // Taken from the options as a plain pointer; the window does not own the menus.
  MenuModel* menus_;
  std::string title_;
  Rect frame_;
  Size minSize_;
  Size maxSize_;
  bool visible_ = false;
  bool minimized_ = false;
  bool maximized_ = false;
  bool fullscreen_ = false;
  Handler resize_;
  Handler frameChanged_;
  Handler willClose_;
  CloseRequestHandler closeRequest_;
};

// Where an override returns the headless type, a test reaches the extra members through it
// directly. The other services are reached through a public member or a headless accessor, which
// gives the same object as the override.
class HeadlessPlatform final : public Platform {
 public:
  MainQueue& mainQueue() override { return queue_; }
  AlertService& alerts() override { return alerts_; }
  FileManager& fileManager() override { return fileManager_; }
  UserFolders& userFolders() override { return folders; }
  // Only the options of the latest call are kept.
  void configureWebContext(const WebContextOptions& options) override { contextOptions = options; }
  std::unique_ptr<Window> createWindow(const WindowOptions& options) override;
  Fonts& fonts() override { return headlessFonts; }
  RecentDocuments& recentDocuments() override { return headlessRecentDocuments; }
  MainScreen& mainScreen() override { return headlessMainScreen; }
  FilePanels& filePanels() override { return headlessFilePanels; }
  // Calls the launch handlers at once and returns; tests drive the rest.
  int run(ApplicationHandlers handlers) override;
  // Sets a flag and stops nothing, so a test can check that quitting was asked for and carry on.
  void quit() override { quitRequested = true; }
  HeadlessApplicationControl& applicationControl() override { return applicationControl_; }
  HeadlessWorkspace& workspace() override { return workspace_; }
  HeadlessPowerEvents& powerEvents() override { return powerEvents_; }
  HeadlessDockTile& dockTile() override { return dockTile_; }
  HeadlessSoundPlayer& soundPlayer() override { return soundPlayer_; }
  HeadlessPasteboard& pasteboard() override { return pasteboard_; }
  HeadlessNotifications& notifications() override { return notifications_; }
  HeadlessScreenCapture& screenCapture() override { return headlessScreenCapture; }
  HeadlessStatusIcons& statusIcons() override { return headlessStatusIcons; }

  // The queue that mainQueue() answers, typed so that a test can drain it and turn the loop.
  HeadlessMainQueue& queue() { return queue_; }
  HeadlessAlertService& headlessAlerts() { return alerts_; }
  HeadlessFileManager& headlessFileManager() { return fileManager_; }
  // The user and folders that userFolders() answers with; tests fill it.
  HeadlessUserFolders folders;
  // Every window made so far, in order; the platform does not own them.
  std::vector<HeadlessWindow*> windows;
  ApplicationHandlers handlers;
  WebContextOptions contextOptions;
  bool quitRequested = false;
  HeadlessFonts headlessFonts;
  HeadlessRecentDocuments headlessRecentDocuments;
  HeadlessMainScreen headlessMainScreen;
  HeadlessScreenCapture headlessScreenCapture;
  HeadlessFilePanels headlessFilePanels;
  HeadlessStatusIcons headlessStatusIcons;

 private:
  HeadlessMainQueue queue_;
  HeadlessApplicationControl applicationControl_;
  HeadlessWorkspace workspace_;
  HeadlessPowerEvents powerEvents_;
  HeadlessDockTile dockTile_;
  HeadlessSoundPlayer soundPlayer_;
  HeadlessPasteboard pasteboard_;
  HeadlessNotifications notifications_;
  HeadlessAlertService alerts_;
  HeadlessFileManager fileManager_;
};

}  // namespace tavrin::platform::headless
