// The simulated desktop's model: what a scene file describes, plus the state that changes
// while the helper runs (launches, activations, written values, the pasteboard, the pointer).
#pragma once

#ifndef VELTO_PLATFORM_SIM
#error "only the simulated backend (helper_platform_sim) includes helper/platform/sim"
#endif

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "helper/platform/accessibility.h"
#include "helper/platform/geometry.h"
#include "helper/platform/windows.h"
#include "helper/platform/workspace.h"

namespace sim {

using Clock = std::chrono::steady_clock;

// A read that fails with this code.
struct ReadError {
  platform::AXError error;
};

// A raw attribute value as the scene gives it.
using RawValue = std::variant<std::string, platform::Number, bool, platform::AttributedString,
                              platform::Point, platform::Size, platform::OtherValue, ReadError>;

struct ElementNode {
  std::string id;
  std::map<std::string, RawValue, std::less<>> attributes;
  int parent = -1;  // -1: the application element, which has no parent
  std::vector<int> children;
  std::optional<int> verticalScrollBar;
  std::vector<std::string> actions;
  std::vector<std::string> failingActions;
  platform::AXError actionError = platform::AXError::failure;
  bool focused = false;
  bool ignoresSelectedText = false;
  bool valueWriteFails = false;
  bool unresponsive = false;
  int delayMs = 0;
  std::size_t selectionLocation = SIZE_MAX;  // UTF-16 units; SIZE_MAX: the end of the value
  std::size_t selectionLength = 0;
  std::optional<std::uint32_t> windowNumber;
};

struct LaunchBehaviour {
  int delayMs = 0;
  std::optional<std::string> error;
  bool noAnswer = false;
};

struct App {
  platform::RunningApplication info;
  bool runningAtStart = true;
  LaunchBehaviour launch;
  bool activationFails = false;
  // Node 0 is the application element; `windows` and `menuBar` index into `nodes`.
  std::vector<ElementNode> nodes;
  std::vector<int> windows;
  std::optional<int> menuBar;

  std::optional<Clock::time_point> runningSince;
  std::optional<Clock::time_point> activatedAt;
};

struct Window {
  platform::WindowListEntry entry;
  std::uint32_t color = 0;  // 0xRRGGBB
  int listedAfterMs = 0;
  std::optional<int> onScreenAfterActivationMs;
  bool capturable = true;
};

struct SceneScreen {
  platform::Screen screen;
  bool main = false;
  std::uint32_t id = 0;
};

struct Capture {
  enum class Outcome { image, error, timeout, refuse } outcome = Outcome::image;
  std::string error;
  int delayMs = 0;
};

enum class ToolOutcome { image, fail, garbage, nofile };

struct Pasteboard {
  std::optional<std::string> text;
  bool other = false;
  std::int64_t changeCount = 0;
  bool rejectsWrites = false;
};

struct Scene {
  std::string root;  // absolute; empty: none
  std::vector<SceneScreen> screens;
  std::vector<App> apps;
  std::vector<Window> windows;
  std::optional<platform::Pid> frontmost;
  platform::Point pointer;
  bool accessibilityTrusted = true;
  bool screenRecording = true;
  bool screenRecordingOnRequest = true;
  Pasteboard pasteboard;
  Capture capture;
  ToolOutcome tool = ToolOutcome::image;
  bool eventCreationFails = false;
  Clock::time_point start;
};

// Parses the scene file at `path`; raises platform::ServiceError with the reason.
Scene loadScene(const std::string& path);

// The empty desktop: one 1440 × 900 screen of scale 2.
Scene emptyScene();

}  // namespace sim
