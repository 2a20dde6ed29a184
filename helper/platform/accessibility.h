// The accessibility client service: elements of other applications, their attributes and
// actions, and whether this process may use the service at all.
//
// Every call is synchronous and may be slow: the service asks the owning application, which
// may answer late or not at all (then the call fails with `AXError::cannotComplete`). Calls
// report failure as an `AXError`, never by throwing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "helper/platform/geometry.h"
#include "helper/platform/workspace.h"

namespace platform {

// The service's result codes, with the platform's numbers (menu errors report the number).
enum class AXError : std::int32_t {
  success = 0,
  failure = -25200,
  illegalArgument = -25201,
  invalidUIElement = -25202,
  cannotComplete = -25204,  // the application did not answer in time
  attributeUnsupported = -25205,
  actionUnsupported = -25206,
  notImplemented = -25208,
  apiDisabled = -25211,  // this process is not trusted for accessibility
  noValue = -25212,      // the attribute exists but holds nothing
};

// An owning reference to one accessibility element (an application, a window, a button…).
// Copies share the reference; the element is released when the last copy goes. Two handles
// compare equal when they refer to the same element.
class Element {
 public:
  // The backend's reference to the element; each backend derives its own.
  struct Ref {
    virtual ~Ref() = default;
    virtual bool sameElement(const Ref& other) const = 0;
  };
  explicit Element(std::shared_ptr<const Ref> ref) : ref_(std::move(ref)) {}
  const Ref& ref() const { return *ref_; }
  friend bool operator==(const Element& a, const Element& b);

 private:
  std::shared_ptr<const Ref> ref_;
};

// An attributed string's plain text (its attributes are of no use to the helper).
struct AttributedString {
  std::string text;
};

// A number value; integers and floating-point numbers alike.
struct Number {
  double value = 0;
};

// A value of a kind the helper never reads (a range, a URL, a date…).
struct OtherValue {};

// One attribute value, of the kind the application chose: "AXValue" may be a string, a number
// or an attributed string; "AXPosition" is a point, "AXSize" a size; "AXChildren" and
// "AXWindows" are element lists; "AXParent", "AXFocusedUIElement", "AXMenuBar" and
// "AXVerticalScrollBar" are elements; "AXMinimized", "AXMain", "AXHidden" and "AXEnabled" are
// booleans (some applications answer numbers).
using AttributeValue = std::variant<std::string, Number, bool, AttributedString, Point, Size,
                                    Element, std::vector<Element>, OtherValue>;

// A result or the reason there is none; `value` is present exactly when `error` is success.
template <class T>
struct AXResult {
  AXResult(AXError failure) : error(failure) {}  // NOLINT: a failure converts implicitly
  AXResult(T result) : error(AXError::success), value(std::move(result)) {}  // NOLINT: likewise

  bool ok() const { return error == AXError::success; }

  AXError error;
  std::optional<T> value;
};

// One element of a subtree, each value as `copyAttributeValue` and `copyActionNames` answer it.
struct ElementReading {
  int depth = 0;  // 0 for the subtree's root, 1 for its children…
  std::vector<AXResult<AttributeValue>> attributes;  // in the order of `SubtreeRead::attributes`
  bool detailed = false;                             // whether the next two were read
  std::vector<AXResult<AttributeValue>> details;     // in the order of `detailAttributes`
  AXResult<std::vector<std::string>> actions = AXError::noValue;
};

// What `readSubtree` reads: `attributes` of every element, and `detailAttributes` with the
// action names only of the elements that `wantsDetails` accepts, given their `attributes`: a
// walk that needs the details of few elements spares the applications most of the work.
struct SubtreeRead {
  std::vector<std::string_view> attributes;
  std::vector<std::string_view> detailAttributes;
  std::function<bool(const ElementReading&)> wantsDetails;
};

// The accessibility service on its own: on a real desktop it is a system apart from the one that
// owns windows and input.
class AccessibilityService {
 public:
  virtual ~AccessibilityService() = default;

  // The element of the application with `pid`. Always succeeds; reads on it fail when no such
  // process exists or it exposes nothing.
  virtual Element applicationElement(Pid pid) = 0;

  // Reads `attribute` of `element`. An attribute with no value fails with `AXError::noValue`.
  virtual AXResult<AttributeValue> copyAttributeValue(const Element& element,
                                                      std::string_view attribute) = 0;

  // Writes `attribute` ("AXValue", "AXSelectedText"…) of `element`. `value` is a string or a
  // `Number`. Success means the application accepted the write, not that anything changed.
  virtual AXError setAttributeValue(const Element& element, std::string_view attribute,
                                    const AttributeValue& value) = 0;

  // The deepest element of the application `application` at the global point (x, y). The
  // service takes single-precision coordinates.
  virtual AXResult<Element> elementAtPosition(const Element& application, float x, float y) = 0;

  // Puts the text caret of the text element `element` before the character at the global point
  // (x, y), as a click there would, without input events. Fails with attributeUnsupported when the
  // element has no text the service can place a caret in, noValue when no character is there.
  virtual AXError setCaretAtPosition(const Element& element, float x, float y) = 0;

  // The names of the actions `element` offers, in its own order ("AXPress", "AXOpen"…).
  virtual AXResult<std::vector<std::string>> copyActionNames(const Element& element) = 0;

  // Reads `root` and the elements below it, breadth-first: `root` at depth 0, then the
  // "AXChildren" of each element in order, level by level; the children of elements deeper than
  // `maxExpandedDepth` are not read. `visit` gets the readings in that order until it returns
  // false or `maxElements` have been visited. Services may ask the applications about many
  // elements at once, ahead of `visit`, but every reading is taken during this call: none is
  // older than the call.
  // By default one attribute after the other (subtree_reading.cpp); services that can ask for
  // many at once do better.
  virtual void readSubtree(const Element& root, const SubtreeRead& read, int maxElements,
                           int maxExpandedDepth,
                           const std::function<bool(const ElementReading&)>& visit);

  // Performs `action` on `element`.
  virtual AXError performAction(const Element& element, std::string_view action) = 0;

  // The window server's number of a window element; absent for elements that are no window or
  // whose window the service cannot map.
  virtual std::optional<std::uint32_t> windowNumber(const Element& windowElement) = 0;

  // Whether this process may use the accessibility service. With `prompt` the platform may ask
  // the user to grant it (the answer still describes the moment of the call).
  virtual bool isProcessTrusted(bool prompt) = 0;
};

}  // namespace platform
