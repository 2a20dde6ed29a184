/*
 * Turns a JSON scene file into the Scene that the simulated services read and change. loadScene
 * reads and parses the text, then parseScene starts from the empty desktop and overrides what the
 * file mentions. Small typed readers check each value and report a wrong form by throwing
 * SceneError, which loadScene turns into a platform::ServiceError naming the file. Windows are
 * parsed before applications, because window elements borrow their frames from the window list.
 * Each application's element tree is flattened into one vector whose nodes refer to each other by
 * index.
 */
#include "helper/platform/sim/scene.h"

#include <boost/json.hpp>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "helper/platform/service_error.h"

namespace sim {
namespace {

namespace json = boost::json;
using platform::AXError;

// Element trees nest two JSON levels per element (the object and its "children").
constexpr std::size_t kMaxSceneDepth = 4096;

// Internal to this file and not derived from std::exception; loadScene catches it and adds the
// scene path.
struct SceneError {
  std::string reason;
};

// Being noreturn, it lets functions that return a value end with a call to it.
[[noreturn]] void fail(const std::string& reason) {
  throw SceneError{reason};
}

// Accepts integer and floating-point JSON numbers alike. Integers beyond 2^53 may lose precision,
// which also applies to the integer readers built on this one.
double number(const json::value& v, const std::string& what) {
  if (!v.is_number()) fail(what + " must be a number");
  return v.to_number<double>();
}

std::string text(const json::value& v, const std::string& what) {
  if (!v.is_string()) fail(what + " must be a string");
  return std::string(v.get_string());
}

// Only an absent key selects the fallback; an explicit null is an error here, unlike in
// optionalText.
bool flag(const json::object& o, std::string_view key, bool fallback) {
  auto* v = o.if_contains(key);
  if (!v) return fallback;
  if (!v->is_bool()) fail(std::string(key) + " must be a boolean");
  return v->get_bool();
}

// Reads through double and drops the fraction, so 2.9 becomes 2. A null is rejected.
int integer(const json::object& o, std::string_view key, int fallback) {
  auto* v = o.if_contains(key);
  return v ? static_cast<int>(number(*v, std::string(key))) : fallback;
}

// Returns a reference into `v`, as array does, so the parsed document must outlive its use.
const json::object& object(const json::value& v, const std::string& what) {
  if (!v.is_object()) fail(what + " must be an object");
  return v.get_object();
}

const json::array& array(const json::value& v, const std::string& what) {
  if (!v.is_array()) fail(what + " must be a list");
  return v.get_array();
}

// Insists on the exact count, so callers can index the result without checking its size.
std::vector<double> numbers(const json::value& v, std::size_t count, const std::string& what) {
  const auto& a = array(v, what);
  if (a.size() != count) fail(what + " must hold " + std::to_string(count) + " numbers");
  std::vector<double> out;
  for (const auto& x : a) out.push_back(number(x, what));
  return out;
}

// The order is x, y, width, height.
platform::Rect rect(const json::value& v, const std::string& what) {
  auto n = numbers(v, 4, what);
  return {n[0], n[1], n[2], n[3]};
}

// A string, or null/absent for none.
std::optional<std::string> optionalText(const json::object& o, std::string_view key) {
  auto* v = o.if_contains(key);
  if (!v || v->is_null()) return std::nullopt;
  return text(*v, std::string(key));
}

// Plain JSON values map directly to their types, and null stands for a read that fails with
// noValue. Other forms are objects told apart by key; if several keys are present, the first one
// tested here wins. A list is rejected by object().
RawValue rawValue(const json::value& v, const std::string& what) {
  if (v.is_null()) return ReadError{AXError::noValue};
  if (v.is_string()) return std::string(v.get_string());
  if (v.is_bool()) return v.get_bool();
  if (v.is_number()) return platform::Number{v.to_number<double>()};
  const auto& o = object(v, what);
  if (auto* s = o.if_contains("attributed")) return platform::AttributedString{text(*s, what)};
  if (auto* p = o.if_contains("point")) {
    auto n = numbers(*p, 2, what);
    return platform::Point{n[0], n[1]};
  }
  if (auto* p = o.if_contains("size")) {
    auto n = numbers(*p, 2, what);
    return platform::Size{n[0], n[1]};
  }
  if (auto* e = o.if_contains("error")) {
    // The number is taken as the raw error code and is not checked against the known enumerators.
    return ReadError{static_cast<AXError>(static_cast<std::int32_t>(number(*e, what)))};
  }
  // Only the presence of "other" counts; its value is ignored.
  if (o.contains("other")) return platform::OtherValue{};
  fail(what + ": unknown value form");
}

// Flattens an element tree depth first into App::nodes. An element's index is always lower than
// those of its descendants, and the first element parsed for an application gets index 0.
class ElementParser {
 public:
  explicit ElementParser(App& app) : app_(app) {}

  // Adds the element described by `v` below `parent`; returns its index.
  int parse(const json::value& v, int parent) {
    const auto& o = object(v, "element");
    int index = static_cast<int>(app_.nodes.size());
    // Reserves the slot before the children are parsed, so they can refer to its index. The node
    // is built in a local variable because the recursion grows the vector, and a reference into it
    // could dangle.
    app_.nodes.emplace_back();
    ElementNode node;
    node.parent = parent;
    if (auto id = optionalText(o, "id")) node.id = *id;
    // Short keys for common attributes. They go through rawValue, so {"title": null} produces an
    // AXTitle whose read fails with noValue.
    static constexpr std::pair<std::string_view, std::string_view> kShorthands[] = {
        {"role", "AXRole"},     {"subrole", "AXSubrole"},
        {"title", "AXTitle"},   {"description", "AXDescription"},
        {"help", "AXHelp"},     {"value", "AXValue"},
        {"hidden", "AXHidden"}, {"enabled", "AXEnabled"}};
    for (const auto& [key, attribute] : kShorthands) {
      if (auto* x = o.if_contains(key)) {
        node.attributes[std::string(attribute)] = rawValue(*x, std::string(key));
      }
    }
    // One "frame" fills both attributes: [10, 20, 300, 200] gives position (10, 20) and size 300 ×
    // 200.
    if (auto* f = o.if_contains("frame")) {
      auto r = rect(*f, "frame");
      node.attributes["AXPosition"] = platform::Point{r.x, r.y};
      node.attributes["AXSize"] = platform::Size{r.width, r.height};
    }
    // Runs after the shorthands and the frame so that a full attribute name overrides them: with
    // "title": "A" and "AXTitle": "B", the value is "B".
    for (const auto& [key, x] : o) {
      if (key.starts_with("AX")) node.attributes[std::string(key)] = rawValue(x, std::string(key));
    }
    if (auto* a = o.if_contains("actions")) node.actions = strings(*a, "actions");
    if (auto* a = o.if_contains("failingActions")) {
      node.failingActions = strings(*a, "failingActions");
    }
    // A numeric error code; without the key it is the generic failure.
    node.actionError =
        static_cast<AXError>(integer(o, "actionError", static_cast<int>(AXError::failure)));
    node.focused = flag(o, "focused", false);
    node.ignoresSelectedText = flag(o, "ignoresSelectedText", false);
    node.valueWriteFails = flag(o, "valueWriteFails", false);
    node.unresponsive = flag(o, "unresponsive", false);
    node.delayMs = integer(o, "delayMs", 0);
    // Location, then length. Without this key the location keeps its end-of-value default.
    if (auto* s = o.if_contains("selection")) {
      auto n = numbers(*s, 2, "selection");
      node.selectionLocation = static_cast<std::size_t>(n[0]);
      node.selectionLength = static_cast<std::size_t>(n[1]);
    }
    // A null counts as absent and leaves the element unlinked to the window list.
    if (auto* w = o.if_contains("windowNumber"); w && !w->is_null()) {
      node.windowNumber = static_cast<std::uint32_t>(number(*w, "windowNumber"));
    }
    if (auto* c = o.if_contains("children")) {
      for (const auto& child : array(*c, "children")) node.children.push_back(parse(child, index));
    }
    // The scroll bar has this element as its parent but is not added to `children`, so it is
    // reached through this index.
    if (auto* s = o.if_contains("verticalScrollBar")) node.verticalScrollBar = parse(*s, index);
    // Fills the reserved slot once all descendants are in the vector; until then it holds only a
    // default node.
    app_.nodes[index] = std::move(node);
    return index;
  }

 private:
  static std::vector<std::string> strings(const json::value& v, const std::string& what) {
    std::vector<std::string> out;
    for (const auto& x : array(v, what)) out.push_back(text(x, what));
    return out;
  }

  App& app_;
};

// Absent and null both mean regular; an unknown name is an error, not a default.
platform::ActivationPolicy policy(const json::object& o) {
  auto p = optionalText(o, "policy").value_or("regular");
  if (p == "regular") return platform::ActivationPolicy::regular;
  if (p == "accessory") return platform::ActivationPolicy::accessory;
  if (p == "prohibited") return platform::ActivationPolicy::prohibited;
  fail("policy must be regular, accessory or prohibited");
}

std::uint32_t colorOf(const json::object& o, std::int64_t number) {
  if (auto c = optionalText(o, "color")) {
    if (c->size() != 7 || (*c)[0] != '#') fail("color must be #rrggbb");
    // Skips the '#' and reads the rest as hexadecimal: "#ff8000" becomes 0xff8000.
    return static_cast<std::uint32_t>(std::stoul(c->substr(1), nullptr, 16));
  }
  // Distinct, saturated colours for consecutive numbers.
  static constexpr std::uint32_t kPalette[] = {0xd03030, 0x30a040, 0x3060d0, 0xd0a020,
                                               0x9040c0, 0x20b0b0, 0xe07020, 0x808080};
  // Window 9 gets entry 1, 0x30a040. The unsigned cast keeps the index in range for negative
  // numbers too: -1 gives entry 7.
  return kPalette[static_cast<std::uint64_t>(number) % std::size(kPalette)];
}

// Tells three cases apart: an absent key gives the fallback, null gives no value even when there
// is a fallback, and a number is truncated to an integer.
std::optional<std::int64_t> optionalInteger(const json::object& o, std::string_view key,
                                            std::optional<std::int64_t> fallback) {
  auto* v = o.if_contains(key);
  if (!v) return fallback;
  if (v->is_null()) return std::nullopt;
  return static_cast<std::int64_t>(number(*v, std::string(key)));
}

Window parseWindow(const json::value& v) {
  const auto& o = object(v, "window");
  Window w;
  // These three keys must be present but may be null, so a scene has to say explicitly that an
  // entry lacks a pid, number or bounds.
  if (!o.contains("pid")) fail("window without pid");
  if (!o.contains("number")) fail("window without number");
  if (!o.contains("bounds")) fail("window without bounds");
  w.entry.ownerPid = optionalInteger(o, "pid", std::nullopt);
  w.entry.number = optionalInteger(o, "number", std::nullopt);
  w.entry.layer = optionalInteger(o, "layer", 0);
  if (!o.at("bounds").is_null()) w.entry.bounds = rect(o.at("bounds"), "bounds");
  w.entry.name = optionalText(o, "title");
  w.entry.onScreen = flag(o, "onScreen", true);
  // A window without a number is coloured as number 0.
  w.color = colorOf(o, w.entry.number.value_or(0));
  w.listedAfterMs = integer(o, "listedAfterMs", 0);
  // Set only when the key is present, so that a delay of 0 stays distinct from having none.
  if (o.contains("onScreenAfterActivationMs")) {
    w.onScreenAfterActivationMs = integer(o, "onScreenAfterActivationMs", 0);
  }
  w.capturable = flag(o, "capturable", true);
  return w;
}

// Needs the complete window list, because window elements without a frame of their own take it
// from there.
App parseApp(const json::value& v, const std::vector<Window>& windows) {
  const auto& o = object(v, "app");
  App app;
  if (!o.contains("pid")) fail("app without pid");
  app.info.pid = static_cast<platform::Pid>(number(o.at("pid"), "pid"));
  app.info.bundleIdentifier = optionalText(o, "bundleId");
  app.info.localizedName = optionalText(o, "name");
  app.info.bundlePath = optionalText(o, "path");
  app.info.activationPolicy = policy(o);
  app.runningAtStart = flag(o, "running", true);
  app.activationFails = flag(o, "activationFails", false);
  if (auto* l = o.if_contains("launch")) {
    const auto& lo = object(*l, "launch");
    app.launch.delayMs = integer(lo, "delayMs", 0);
    app.launch.error = optionalText(lo, "error");
    app.launch.noAnswer = flag(lo, "noAnswer", false);
  }

  // Works on a copy so that keys can be erased. Removing "children" matters most: the parser would
  // otherwise add them to the root, whose children are meant to come from "windows" alone.
  json::object ax;
  if (auto* a = o.if_contains("ax")) ax = object(*a, "ax");
  json::value windowList = ax.contains("windows") ? ax.at("windows") : json::array();
  json::value menuBar = ax.contains("menuBar") ? ax.at("menuBar") : json::value();
  ax.erase("windows");
  ax.erase("menuBar");
  ax.erase("children");
  ElementParser parser(app);
  // Must be the first parse for this application, so that the root becomes node 0; the windows and
  // the menu bar below pass 0 as their parent.
  parser.parse(ax, -1);
  auto& root = app.nodes[0];
  // try_emplace fills in the role and title only where the scene gave none.
  root.attributes.try_emplace("AXRole", std::string("AXApplication"));
  if (app.info.localizedName) root.attributes.try_emplace("AXTitle", *app.info.localizedName);
  for (const auto& w : array(windowList, "windows")) {
    int index = parser.parse(w, 0);
    app.windows.push_back(index);
    // Looks node 0 up again instead of using `root`, because parsing a window may have reallocated
    // the vector.
    app.nodes[0].children.push_back(index);
    auto& node = app.nodes[index];
    node.attributes.try_emplace("AXRole", std::string("AXWindow"));
    if (!node.windowNumber) continue;
    for (const auto& window : windows) {
      // An entry without a number never matches. The first entry with the right number is used,
      // and the search ends there even if it has no bounds.
      if (window.entry.number != static_cast<std::int64_t>(*node.windowNumber)) continue;
      if (!window.entry.bounds) break;
      const auto& b = *window.entry.bounds;
      // A frame or AXPosition given on the element itself wins over the window list, and likewise
      // for the size.
      node.attributes.try_emplace("AXPosition", platform::Point{b.x, b.y});
      node.attributes.try_emplace("AXSize", platform::Size{b.width, b.height});
      break;
    }
  }
  // The menu bar has the root as its parent but is not among its children; app.menuBar holds its
  // index.
  if (!menuBar.is_null()) app.menuBar = parser.parse(menuBar, 0);
  return app;
}

// `position` is the number of screens already parsed, so the default ids run 1, 2, 3. The scale
// defaults to 1 here, although the empty desktop's screen uses 2.
SceneScreen parseScreen(const json::value& v, std::size_t position) {
  const auto& o = object(v, "screen");
  SceneScreen s;
  if (!o.contains("frame")) fail("screen without frame");
  s.screen.frame = rect(o.at("frame"), "frame");
  s.screen.backingScaleFactor = o.contains("scale") ? number(o.at("scale"), "scale") : 1;
  s.main = flag(o, "main", false);
  s.id = static_cast<std::uint32_t>(integer(o, "id", static_cast<int>(position + 1)));
  return s;
}

Capture parseCapture(const json::object& o) {
  Capture c;
  auto outcome = optionalText(o, "outcome").value_or("image");
  if (outcome == "image") {
    c.outcome = Capture::Outcome::image;
  } else if (outcome == "error") {
    c.outcome = Capture::Outcome::error;
  } else if (outcome == "timeout") {
    c.outcome = Capture::Outcome::timeout;
  } else if (outcome == "refuse") {
    c.outcome = Capture::Outcome::refuse;
  } else {
    fail("capture outcome must be image, error, timeout or refuse");
  }
  // The default message depends on the outcome, so this must come after the outcome is set.
  c.error = optionalText(o, "error")
                .value_or(c.outcome == Capture::Outcome::refuse
                              ? "The user declined TCCs for application, window, display capture"
                              : "The capture failed");
  // A time-out waits 60 seconds unless the scene gives a shorter or longer delay; other outcomes
  // answer at once by default.
  c.delayMs = integer(o, "delayMs", c.outcome == Capture::Outcome::timeout ? 60000 : 0);
  return c;
}

ToolOutcome parseTool(const std::string& s) {
  if (s == "image") return ToolOutcome::image;
  if (s == "fail") return ToolOutcome::fail;
  if (s == "garbage") return ToolOutcome::garbage;
  if (s == "nofile") return ToolOutcome::nofile;
  fail("screencaptureTool must be image, fail, garbage or nofile");
}

Scene parseScene(const json::object& o, const std::filesystem::path& folder) {
  Scene scene = emptyScene();
  if (auto r = optionalText(o, "root")) {
    // A relative root is resolved against the scene file's folder, while an absolute one replaces
    // it: "../fs/" beside /scenes/a/x.json becomes /scenes/fs. Trailing slashes are dropped,
    // except for "/" itself.
    scene.root = (folder / *r).lexically_normal().string();
    while (scene.root.size() > 1 && scene.root.ends_with('/')) scene.root.pop_back();
  }
  // Giving "screens" replaces the default screen, so an empty list makes a desktop with no
  // screens.
  if (auto* s = o.if_contains("screens")) {
    scene.screens.clear();
    for (const auto& x : array(*s, "screens")) {
      scene.screens.push_back(parseScreen(x, scene.screens.size()));
    }
  }
  if (auto* w = o.if_contains("windows")) {
    for (const auto& x : array(*w, "windows")) scene.windows.push_back(parseWindow(x));
  }
  if (auto* a = o.if_contains("apps")) {
    for (const auto& x : array(*a, "apps")) scene.apps.push_back(parseApp(x, scene.windows));
  }
  // The pid is not checked against the applications in the scene.
  if (auto f = optionalInteger(o, "frontmost", std::nullopt)) {
    scene.frontmost = static_cast<platform::Pid>(*f);
  }
  if (auto* p = o.if_contains("pointer")) {
    auto n = numbers(*p, 2, "pointer");
    scene.pointer = {n[0], n[1]};
  }
  if (auto* p = o.if_contains("permissions")) {
    const auto& po = object(*p, "permissions");
    scene.accessibilityTrusted = flag(po, "accessibility", true);
    scene.screenRecording = flag(po, "screenRecording", true);
    // Defaults to the value just read, so a denied permission stays denied after a request unless
    // the scene says otherwise.
    scene.screenRecordingOnRequest = flag(po, "screenRecordingOnRequest", scene.screenRecording);
  }
  if (auto* p = o.if_contains("pasteboard")) {
    const auto& po = object(*p, "pasteboard");
    scene.pasteboard.text = optionalText(po, "text");
    scene.pasteboard.other = flag(po, "other", false);
    scene.pasteboard.changeCount = integer(po, "changeCount", 0);
    scene.pasteboard.rejectsWrites = flag(po, "rejectsWrites", false);
  }
  if (auto* c = o.if_contains("capture")) scene.capture = parseCapture(object(*c, "capture"));
  if (auto t = optionalText(o, "screencaptureTool")) scene.tool = parseTool(*t);
  scene.eventCreationFails = flag(o, "eventCreationFails", false);
  // Applications running at the start share one start time; the others keep an empty runningSince.
  for (auto& app : scene.apps) {
    if (app.runningAtStart) app.runningSince = scene.start;
  }
  return scene;
}

}  // namespace

Scene emptyScene() {
  Scene scene;
  scene.screens.push_back({platform::Screen{{0, 0, 1440, 900}, 2}, true, 1});
  scene.start = Clock::now();
  return scene;
}

// Each failure, from an unreadable file to a value of the wrong form, is reported with the scene's
// path.
Scene loadScene(const std::string& path) {
  auto failure = [&](const std::string& reason) {
    return platform::ServiceError("simulated desktop: scene '" + path + "': " + reason);
  };
  std::ifstream in(path, std::ios::binary);
  if (!in) throw failure("cannot be read");
  std::stringstream content;
  content << in.rdbuf();
  boost::system::error_code ec;
  json::parse_options options;
  // Boost.JSON's default limit of 32 levels is too low for deep element trees, which use two
  // levels per element.
  options.max_depth = kMaxSceneDepth;
  auto value = json::parse(content.str(), ec, {}, options);
  if (ec) throw failure(ec.message());
  if (!value.is_object()) throw failure("must be a JSON object");
  try {
    // Makes the path absolute first, so that the scene's root does not depend on later changes of
    // the working directory.
    auto folder = std::filesystem::absolute(path).parent_path();
    return parseScene(value.get_object(), folder);
  } catch (const SceneError& e) {
    throw failure(e.reason);
  }
}

}  // namespace sim
