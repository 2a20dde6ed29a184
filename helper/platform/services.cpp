// The service functions: each forwards to the process's backend.
#include "helper/platform/backend.h"

namespace platform {

// Equality goes through the reference's virtual `sameElement`, so two handles made by separate
// calls are equal when the backend says they name the same element, whatever their addresses.
bool operator==(const Element& a, const Element& b) {
  return a.ref().sameElement(b.ref());
}

Element applicationElement(Pid pid) {
  return backend().accessibility().applicationElement(pid);
}
AXResult<AttributeValue> copyAttributeValue(const Element& element, std::string_view attribute) {
  return backend().accessibility().copyAttributeValue(element, attribute);
}
AXError setAttributeValue(const Element& element, std::string_view attribute,
                          const AttributeValue& value) {
  return backend().accessibility().setAttributeValue(element, attribute, value);
}
AXResult<Element> elementAtPosition(const Element& application, float x, float y) {
  return backend().accessibility().elementAtPosition(application, x, y);
}
AXError setCaretAtPosition(const Element& element, float x, float y) {
  return backend().accessibility().setCaretAtPosition(element, x, y);
}
AXResult<std::vector<std::string>> copyActionNames(const Element& element) {
  return backend().accessibility().copyActionNames(element);
}
void readSubtree(const Element& root, const SubtreeRead& read, int maxElements,
                 int maxExpandedDepth, const std::function<bool(const ElementReading&)>& visit) {
  backend().accessibility().readSubtree(root, read, maxElements, maxExpandedDepth, visit);
}
AXError performAction(const Element& element, std::string_view action) {
  return backend().accessibility().performAction(element, action);
}
std::optional<std::uint32_t> windowNumber(const Element& windowElement) {
  return backend().accessibility().windowNumber(windowElement);
}
bool applicationResponds(Pid pid) {
  return backend().accessibility().applicationResponds(pid);
}
bool isProcessTrusted(bool prompt) {
  return backend().accessibility().isProcessTrusted(prompt);
}

std::optional<Event> createMouseEvent(EventType type, Point location, MouseButton button) {
  return backend().createMouseEvent(type, location, button);
}
std::optional<Event> createKeyboardEvent(std::uint16_t keyCode, bool keyDown) {
  return backend().createKeyboardEvent(keyCode, keyDown);
}
// The deltas are taken by value and moved on; a caller that passes a temporary pays for no copy
// here.
std::optional<Event> createScrollWheelEvent(ScrollEventUnit unit,
                                            std::vector<std::int32_t> wheelDeltas) {
  return backend().createScrollWheelEvent(unit, std::move(wheelDeltas));
}
void postToPid(Pid pid, const Event& event) {
  backend().postToPid(pid, event);
}

void actInBackground(Pid pid, const std::function<void()>& action) {
  backend().actInBackground(pid, action);
}
void post(EventTapLocation location, const Event& event) {
  backend().post(location, event);
}
std::optional<Point> pointerLocation() {
  return backend().pointerLocation();
}

// An empty folder gives an empty list, which differs from an absent result, so callers must test
// the optional before its contents.
std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path) {
  return backend().contentsOfDirectory(path);
}
std::string displayName(const std::string& path) {
  return backend().displayName(path);
}
std::optional<Bundle> openBundle(const std::string& path) {
  return backend().openBundle(path);
}
// Joining a name needs a "/" here but none after `temporaryDirectory`, because only the latter
// ends with one.
std::string homeDirectory() {
  return backend().homeDirectory();
}
std::string temporaryDirectory() {
  return backend().temporaryDirectory();
}

std::int64_t pasteboardChangeCount() {
  return backend().pasteboardChangeCount();
}
// Keep the returned count to learn later whether anyone else has changed the pasteboard: a
// differing `pasteboardChangeCount` means another change came in between. Clearing comes before
// `pasteboardSetString`, since it removes all content, including text just set.
std::int64_t pasteboardClearContents() {
  return backend().pasteboardClearContents();
}
bool pasteboardSetString(std::string_view text) {
  return backend().pasteboardSetString(text);
}
std::optional<std::string> pasteboardString() {
  return backend().pasteboardString();
}

// The path is meant for `runProcess`, which starts it without a shell, so spaces in it need no
// quoting.
std::string screenshotToolPath() {
  return backend().screenshotToolPath();
}

ShareableContent shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly) {
  return backend().shareableContent(excludeDesktopWindows, onScreenWindowsOnly);
}
bool displayIsMain(std::uint32_t displayID) {
  return backend().displayIsMain(displayID);
}
// This runs on the calling thread and adds no time-out; a caller that must not hang has to supply
// both a thread and a limit.
Image captureImage(const ContentFilter& filter, const StreamConfiguration& configuration) {
  return backend().captureImage(filter, configuration);
}
bool preflightScreenCaptureAccess() {
  return backend().preflightScreenCaptureAccess();
}
bool requestScreenCaptureAccess() {
  return backend().requestScreenCaptureAccess();
}

std::optional<std::vector<WindowListEntry>> windowList() {
  return backend().windowList();
}
// Frames here have y upwards, unlike the bounds from `windowList`. On a primary display 800 points
// high, a screen-space rectangle with y 0 and height 100 has its global top at 800 - (0 + 100) =
// 700.
std::vector<Screen> screens() {
  return backend().screens();
}
std::optional<Screen> mainScreen() {
  return backend().mainScreen();
}

std::vector<RunningApplication> runningApplications() {
  return backend().runningApplications();
}
std::vector<RunningApplication> runningApplications(std::string_view bundleIdentifier) {
  return backend().runningApplications(bundleIdentifier);
}
std::optional<RunningApplication> frontmostApplication() {
  return backend().frontmostApplication();
}
bool activateApplication(Pid pid, bool allWindows) {
  return backend().activateApplication(pid, allWindows);
}
std::optional<std::string> urlForApplication(std::string_view bundleIdentifier) {
  return backend().urlForApplication(bundleIdentifier);
}
// The completion is moved into the backend and may run on another thread, so whatever it captures
// must outlive this call and tolerate that.
void openApplication(const std::string& bundlePath, bool activates, OpenCompletion completion) {
  backend().openApplication(bundlePath, activates, std::move(completion));
}

}  // namespace platform
