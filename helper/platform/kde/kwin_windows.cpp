/*
 * Reads KWin's windows, desktop extent and pointer, and activates windows, by running prepared
 * scripts through runKWinScript() and turning their JSON into plain structs. An answer of the
 * wrong overall shape raises ServiceError, while a single bad field falls back to zero, empty or
 * false. Nothing is cached: each call runs a script anew, so two calls may see different states of
 * the desktop.
 */
#include "helper/platform/kde/kwin_windows.h"

#include <boost/json.hpp>
#include <cctype>

#include "helper/platform/kde/kwin_script.h"
#include "helper/platform/kde/kwin_scripts.h"
#include "helper/platform/service_error.h"

namespace platform::kde {
namespace {

namespace json = boost::json;

double number(const json::value& v) {
  return v.is_number() ? v.to_number<double>() : 0;
}

// Anything but an array of four gives an empty Rect; an element that is not a number becomes 0 and
// the others are kept.
Rect rectOf(const json::value& v) {
  const auto* a = v.if_array();
  if (!a || a->size() != 4) return {};
  return {number((*a)[0]), number((*a)[1]), number((*a)[2]), number((*a)[3])};
}

// Only a JSON `true` counts; a missing key, 1 or "true" gives false.
bool flag(const json::object& o, const char* key) {
  const auto* v = o.if_contains(key);
  return v && v->is_bool() && v->get_bool();
}

std::string text(const json::object& o, const char* key) {
  const auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

}  // namespace

// "{0000001f-..." gives 1 * 16 + 15 = 31. Eight digits just fill 32 bits, so nothing overflows. 0
// means an unreadable id, and ids that share their first eight digits share a number.
std::uint32_t numberOf(const std::string& internalId) {
  // "{xxxxxxxx-..." : the first eight hex digits.
  if (internalId.size() < 9 || internalId[0] != '{') return 0;
  std::uint32_t value = 0;
  for (std::size_t i = 1; i < 9; ++i) {
    const char c = internalId[i];
    if (!std::isxdigit(static_cast<unsigned char>(c))) return 0;
    value = value * 16 + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(c))
                                                        ? c - '0'
                                                        : std::tolower(c) - 'a' + 10);
  }
  return value;
}

KWinDesktop readKWinDesktop() {
  const json::value answer = runKWinScript(kWindowListScript, nullptr);
  const auto* top = answer.if_object();
  const auto* windows = top ? top->if_contains("windows") : nullptr;
  if (!windows || !windows->is_array()) throw ServiceError("KWin's window list is malformed");
  KWinDesktop desktop;
  if (const auto* screen = top->if_contains("screen")) desktop.screen = rectOf(*screen);
  // Keeps the script's order, on which callers rely: they take the first window of a process as
  // its front one.
  for (const auto& item : windows->get_array()) {
    const auto* o = item.if_object();
    if (!o) continue;
    KWinWindow w;
    w.internalId = text(*o, "id");
    w.number = numberOf(w.internalId);
    // Without a usable number the window could not be told apart from others, so it is left out of
    // the list.
    if (w.number == 0) continue;
    w.caption = text(*o, "caption");
    if (const auto* pid = o->if_contains("pid")) w.pid = static_cast<Pid>(number(*pid));
    if (const auto* frame = o->if_contains("frame")) w.frame = rectOf(*frame);
    if (const auto* buffer = o->if_contains("buffer")) w.buffer = rectOf(*buffer);
    w.native = flag(*o, "native");
    w.active = flag(*o, "active");
    w.minimized = flag(*o, "minimized");
    w.onCurrentDesktop = flag(*o, "onCurrentDesktop");
    w.keepAbove = flag(*o, "keepAbove");
    w.desktopFile = text(*o, "desktopFile");
    desktop.windows.push_back(std::move(w));
  }
  return desktop;
}

Point readKWinPointer() {
  const json::value at = runKWinScript(kPointerPositionScript, nullptr);
  const auto* pair = at.if_array();
  if (!pair || pair->size() != 2) throw ServiceError("KWin's pointer position is malformed");
  return {number((*pair)[0]), number((*pair)[1])};
}

// Uses only `internalId`, so a caller may fill in that field alone. It does not wait for the
// window to become active; who needs that must read the desktop again and check `active`.
bool activateKWinWindow(const KWinWindow& window) {
  const json::value found = runKWinScript(kActivateWindowScript, json::value(window.internalId));
  return found.is_bool() && found.get_bool();
}

}  // namespace platform::kde
