// The GNOME backend's services in this process, against a headless GNOME Shell with Debian's
// applications of each toolkit running natively on Wayland.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "common/testing/subprocess.h"
#include "helper/platform/gnome/extension_install.h"
#include "helper/platform/gnome/remote_input.h"
#include "helper/platform/gnome/screencast.h"
#include "helper/platform/gnome/window_picture.h"
#include "helper/platform/service_error.h"
#include "helper/test/gnome/app_reader.h"
#include "helper/test/gnome/gnome_session.h"

namespace {

using namespace std::chrono_literals;
using helper_test::GnomeSession;
using platform::Image;
using platform::gnome::ShellWindow;
namespace gnome = platform::gnome;

class GnomeServices : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = GnomeSession::start(whyNot_).release();
    if (!session_) return;
    calculator_ = new ShellWindow(session_->launchCalculator());
    mousepad_ = new ShellWindow(session_->launchMousepad());
    featherpad_ = new ShellWindow(session_->launchFeatherPad());
    // FeatherPad, shown without the focus, takes it once on its own a moment after the focus
    // first moves elsewhere; given the focus here, it has nothing left to take from a test.
    focus(*featherpad_);
  }
  static void TearDownTestSuite() {
    delete calculator_;
    delete mousepad_;
    delete featherpad_;
    delete session_;
  }
  void SetUp() override {
    if (!session_) GTEST_SKIP() << whyNot_;
  }

  // Activates `window` and waits until the shell reports it focused; activates it again each
  // second it is not, should an application have taken the focus back.
  static void focus(const ShellWindow& window) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    auto again = std::chrono::steady_clock::now();
    while (!session_->window(window.id).focused) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << window.title << " never got focus";
      if (std::chrono::steady_clock::now() >= again) {
        ASSERT_TRUE(gnome::activateShellWindow(session_->bus(), window.id));
        again = std::chrono::steady_clock::now() + 1s;
      }
      std::this_thread::sleep_for(50ms);
    }
  }

  static GnomeSession* session_;
  static std::string whyNot_;
  static ShellWindow* calculator_;
  static ShellWindow* mousepad_;
  static ShellWindow* featherpad_;
};

GnomeSession* GnomeServices::session_ = nullptr;
std::string GnomeServices::whyNot_;
ShellWindow* GnomeServices::calculator_ = nullptr;
ShellWindow* GnomeServices::mousepad_ = nullptr;
ShellWindow* GnomeServices::featherpad_ = nullptr;

// Mean absolute difference of the colour channels of two pictures of one size.
double meanDifference(const Image& a, const Image& b) {
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < a.rgba.size(); ++i) {
    if (i % 4 == 3) continue;
    sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
    ++count;
  }
  return count ? sum / double(count) : 0;
}

// The region `frame` of a picture of the whole monitor at scale 1.
Image region(const Image& monitor, const platform::Rect& frame) {
  ShellWindow asWindow;
  asWindow.frame = frame;
  asWindow.buffer = {0, 0, double(monitor.width), double(monitor.height)};
  return gnome::cropToFrame(monitor, asWindow, 1);
}

TEST_F(GnomeServices, ListsEachToolkitsNativeWindowWithItsFrameAndProcess) {
  const auto windows = gnome::shellWindows(session_->bus());
  const auto monitors = gnome::shellMonitors(session_->bus());
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_TRUE(monitors[0].primary);
  EXPECT_EQ(monitors[0].frame, (platform::Rect{0, 0, 1280, 800}));
  for (const auto* expected : {calculator_, mousepad_, featherpad_}) {
    SCOPED_TRACE(expected->title);
    auto found = std::find_if(windows.begin(), windows.end(),
                              [&](const ShellWindow& w) { return w.id == expected->id; });
    ASSERT_NE(found, windows.end());
    EXPECT_EQ(found->pid, expected->pid);
    EXPECT_TRUE(found->wayland);
    EXPECT_TRUE(found->onScreen);
    EXPECT_FALSE(found->minimized);
    EXPECT_FALSE(found->title.empty());
    EXPECT_GT(found->frame.width, 100);
    EXPECT_GT(found->frame.height, 100);
    // The buffer holds the frame: GTK's client-side shadows lie around it.
    EXPECT_LE(found->buffer.x, found->frame.x);
    EXPECT_LE(found->buffer.y, found->frame.y);
    EXPECT_GE(found->buffer.x + found->buffer.width, found->frame.x + found->frame.width);
    EXPECT_GE(found->buffer.y + found->buffer.height, found->frame.y + found->frame.height);
  }
  // GTK draws its own shadows; Qt on Wayland draws none here.
  EXPECT_LT(mousepad_->buffer.x, mousepad_->frame.x);
  EXPECT_LT(calculator_->buffer.x, calculator_->frame.x);
}

TEST_F(GnomeServices, ActivationMovesTheFocusAndTheStackingOrder) {
  for (const auto* target : {mousepad_, calculator_, featherpad_}) {
    SCOPED_TRACE(target->title);
    focus(*target);
    const auto windows = gnome::shellWindows(session_->bus());
    ASSERT_FALSE(windows.empty());
    EXPECT_EQ(windows.front().id, target->id) << "the focused window is frontmost";
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                            [](const ShellWindow& w) { return w.focused; }),
              1);
  }
  EXPECT_FALSE(gnome::activateShellWindow(session_->bus(), 1));
}

TEST_F(GnomeServices, WindowPictureIsTheFrameEvenWhenCovered) {
  const auto monitors = gnome::monitorPlacements(session_->bus());
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(monitors[0].frame, (platform::Rect{0, 0, 1280, 800}));
  // Frontmost, the window's picture is what the monitor shows in its frame.
  focus(*calculator_);
  const auto calculator = session_->window(calculator_->id);
  const auto alone = gnome::windowPicture(session_->bus(), calculator, 1, 10s);
  EXPECT_EQ(alone.width, std::size_t(calculator.frame.width));
  EXPECT_EQ(alone.height, std::size_t(calculator.frame.height));
  const auto shown =
      gnome::recordOneFrame(session_->bus(), gnome::RecordedMonitor{monitors[0].connector}, 10s);
  ASSERT_EQ(shown.width, 1280u);
  ASSERT_EQ(shown.height, 800u);
  EXPECT_LT(meanDifference(alone, region(shown, calculator.frame)), 4);

  // Covered by the Qt editor (the shell places new windows side by side where it can; the
  // largest overlaps the calculator), it is still whole, and no longer what the monitor shows.
  focus(*featherpad_);
  const auto covered =
      gnome::windowPicture(session_->bus(), session_->window(calculator_->id), 1, 10s);
  EXPECT_LT(meanDifference(covered, alone), 4);
  const auto coveredShown =
      gnome::recordOneFrame(session_->bus(), gnome::RecordedMonitor{monitors[0].connector}, 10s);
  EXPECT_GT(meanDifference(covered, region(coveredShown, calculator.frame)), 8);
}

// Waits up to five seconds for `pid` to show `expected`; what it shows.
std::string showsAfterAWhile(pid_t pid, const std::string& expected) {
  std::string shown;
  for (int i = 0; i < 100; ++i) {
    shown = helper_test::shownText(pid).value_or("<no text>");
    if (shown == expected) break;
    std::this_thread::sleep_for(50ms);
  }
  return shown;
}

void typeKeysyms(gnome::RemoteInput& input, const std::vector<std::uint32_t>& keysyms) {
  for (auto keysym : keysyms) {
    input.keysym(keysym, true);
    input.keysym(keysym, false);
  }
}

// Compositor input reaches the focused window, the first key of the session included.
TEST_F(GnomeServices, RemoteKeysReachTheFocusedWindow) {
  focus(*calculator_);
  gnome::RemoteInput input(session_->bus());
  typeKeysyms(input, {0xff1b});  // Escape clears the display
  EXPECT_EQ(showsAfterAWhile(calculator_->pid, ""), "");
  typeKeysyms(input, {'7', '+', '5'});
  EXPECT_EQ(showsAfterAWhile(calculator_->pid, "7+5"), "7+5");
  typeKeysyms(input, {0xff0d});  // Return
  EXPECT_EQ(showsAfterAWhile(calculator_->pid, "12"), "12");
}

// A GTK 4 window's accessible extents are measured from its frame: a click at the frame's
// corner plus a button's extents presses that button.
TEST_F(GnomeServices, RemoteClicksAtFrameRelativeExtentsPressButtons) {
  focus(*calculator_);
  const auto frame = session_->window(calculator_->id).frame;
  gnome::RemoteInput input(session_->bus());
  typeKeysyms(input, {0xff1b});
  EXPECT_EQ(showsAfterAWhile(calculator_->pid, ""), "");
  for (const char* name : {"7", "+", "5", "="}) {
    SCOPED_TRACE(name);
    const auto button = helper_test::buttonExtents(calculator_->pid, name);
    ASSERT_TRUE(button);
    input.movePointer({frame.x + button->midX(), frame.y + button->midY()});
    std::this_thread::sleep_for(100ms);
    input.pointerButton(gnome::PointerButton::left, true);
    input.pointerButton(gnome::PointerButton::left, false);
    // GTK takes clicks at one place in quick succession for a double click.
    std::this_thread::sleep_for(400ms);
  }
  EXPECT_EQ(showsAfterAWhile(calculator_->pid, "12"), "12");
  const auto pointer = gnome::shellPointerPosition(session_->bus());
  const auto equals = helper_test::buttonExtents(calculator_->pid, "=");
  ASSERT_TRUE(equals);
  EXPECT_NEAR(pointer.x, frame.x + equals->midX(), 1);
  EXPECT_NEAR(pointer.y, frame.y + equals->midY(), 1);
}

// GTK 3 and Qt 5 take compositor keys the same way.
TEST_F(GnomeServices, RemoteKeysReachGtk3AndQtEditors) {
  for (const auto* editor : {mousepad_, featherpad_}) {
    SCOPED_TRACE(editor->title);
    ASSERT_TRUE(helper_test::setShownText(editor->pid, ""));
    EXPECT_EQ(showsAfterAWhile(editor->pid, ""), "");
    focus(*editor);
    gnome::RemoteInput input(session_->bus());
    typeKeysyms(input, {'h', 'i', 0xff0d, '5'});
    EXPECT_EQ(showsAfterAWhile(editor->pid, "hi\n5"), "hi\n5");
  }
}

// The wheel scrolls the view under the pointer.
TEST_F(GnomeServices, RemoteWheelScrollsTheViewUnderThePointer) {
  std::string lines;
  for (int i = 0; i < 300; ++i) lines += "line " + std::to_string(i) + "\n";
  ASSERT_TRUE(helper_test::setShownText(mousepad_->pid, lines));
  focus(*mousepad_);
  const auto frame = session_->window(mousepad_->id).frame;
  gnome::RemoteInput input(session_->bus());
  input.movePointer({frame.midX(), frame.midY()});
  std::this_thread::sleep_for(100ms);
  const auto before = helper_test::verticalScrollValue(mousepad_->pid);
  ASSERT_TRUE(before);
  input.scroll(gnome::ScrollAxis::vertical, 5);
  double after = *before;
  for (int i = 0; i < 100 && after <= *before; ++i) {
    std::this_thread::sleep_for(50ms);
    after = helper_test::verticalScrollValue(mousepad_->pid).value_or(*before);
  }
  EXPECT_GT(after, *before);
}

TEST_F(GnomeServices, PointerOutsideEveryMonitorIsRefused) {
  gnome::RemoteInput input(session_->bus());
  EXPECT_THROW(input.movePointer({5000, 5000}), platform::ServiceError);
}

TEST_F(GnomeServices, RecordingAWindowThatIsGoneFails) {
  EXPECT_THROW(gnome::recordOneFrame(session_->bus(), gnome::RecordedWindow{1}, 5s),
               platform::ServiceError);
}

TEST_F(GnomeServices, ClipboardRoundTripsThroughTheShell) {
  for (const std::string text : {"plain", "ünïcode ✓ and\nlines", ""}) {
    gnome::setShellClipboardText(session_->bus(), text);
    EXPECT_EQ(gnome::shellClipboardText(session_->bus()), text);
  }
}

TEST_F(GnomeServices, PointerIsOnTheMonitor) {
  const auto pointer = gnome::shellPointerPosition(session_->bus());
  EXPECT_TRUE((platform::Rect{0, 0, 1280, 800}.contains(pointer)));
}

TEST_F(GnomeServices, InstallKeepsTheUsersOtherExtensionsAndAllowsUserExtensions) {
  EXPECT_TRUE(gnome::shellExtensionInstalled(session_->dataHome()));
  // A user with another extension who had turned user extensions off.
  ASSERT_EQ(std::system("gsettings set org.gnome.shell enabled-extensions \"['other@user']\" && "
                        "gsettings set org.gnome.shell disable-user-extensions true"),
            0);
  EXPECT_FALSE(gnome::shellExtensionInstalled(session_->dataHome()));
  gnome::installShellExtension(session_->dataHome());
  EXPECT_TRUE(gnome::shellExtensionInstalled(session_->dataHome()));
  const auto setting = [](const char* key) {
    return testing_support::runProcess({"/usr/bin/gsettings", "get", "org.gnome.shell", key}).out;
  };
  EXPECT_EQ(setting("enabled-extensions"), "['other@user', 'cu-helper@velto']\n");
  EXPECT_EQ(setting("disable-user-extensions"), "false\n");
}

}  // namespace
