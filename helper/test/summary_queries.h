// What the Wayland desktop tests read of an application through the built helper: elements of
// its accessibility summary, the point at an element's centre, the text of its text area and
// the frontmost application. `Ask` runs one command and returns its result.
#pragma once

#include <boost/json.hpp>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace helper_test {

using Ask =
    std::function<boost::json::object(const std::string& cmd, const boost::json::object& args)>;

// The first element of `role` (and `title`, when given) in the application's summary, waited
// for up to 5 s; empty when none shows.
inline boost::json::object summaryElement(const Ask& ask, const char* bundleId, const char* role,
                                          const char* title = "") {
  for (int attempt = 0; attempt < 50; ++attempt) {
    auto summary = ask("ax_summary", {{"bundleId", bundleId}});
    if (const auto* elements = summary.if_contains("elements")) {
      for (const auto& e : elements->as_array()) {
        if (e.at("role") == role && (!*title || e.at("title") == title)) return e.as_object();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

// The arguments of an action at the centre of `element`'s frame.
inline boost::json::object centreOf(const char* bundleId, const boost::json::object& element) {
  const auto& frame = element.at("frame_px").as_array();
  return {{"bundleId", bundleId},
          {"x", frame[0].as_int64() + frame[2].as_int64() / 2},
          {"y", frame[1].as_int64() + frame[3].as_int64() / 2}};
}

// The text of the first text area whose text `accept` takes, waited for up to 3 s; else the last
// text seen.
inline std::string textAreaAfterAWhile(const Ask& ask, const char* bundleId,
                                       const std::function<bool(const std::string&)>& accept) {
  std::string last;
  for (int attempt = 0; attempt < 30; ++attempt) {
    auto summary = ask("ax_summary", {{"bundleId", bundleId}});
    for (const auto& e : summary.at("elements").as_array()) {
      if (e.at("role") != "AXTextArea" || !e.as_object().contains("value")) continue;
      last = std::string(e.at("value").as_string());
      if (accept(last)) return last;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return last;
}

// The bundle id of the frontmost application, or "" when none is.
inline std::string frontmostBundle(const Ask& ask) {
  auto front = ask("frontmost", {});
  return front.contains("bundleId") ? std::string(front.at("bundleId").as_string()) : "";
}

}  // namespace helper_test
