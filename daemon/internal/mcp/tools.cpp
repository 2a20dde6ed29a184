#include "daemon/internal/mcp/tools.h"

#include <cmath>

namespace mcp {
namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;

std::vector<Tool> makeTools() {
  const Argument selector{"selector", ArgType::String, true,
                          "An @e ref from the latest snapshot (preferred) or a CSS selector"};
  return {
      {"navigate",
       "Open a URL in the browser, in the current session's tab group. Returns success, the url "
       "and the tab id.",
       {{"url", ArgType::String, true, "The address to open"},
        {"newTab", ArgType::Boolean, false, "Open it in a new tab instead of the current one"},
        {"group_title", ArgType::String, false, "Title of the session's tab group"}}},
      {"find_tab",
       "Find an already open tab by URL and make it the current tab. Returns success, the url and "
       "the tab id.",
       {{"url", ArgType::String, true, "The address (or part of it) of the tab to find"},
        {"active", ArgType::Boolean, false, "Also bring the tab to the front"}}},
      {"snapshot",
       "Read the current page: url, title and an accessibility tree whose interactive elements "
       "carry refs beginning with @e. Act on those refs with click and fill.",
       {}},
      {"click", "Click an element. Returns success, the element's tag and text.", {selector}},
      {"fill",
       "Type a value into an input, a text area or editable content, replacing what it holds. "
       "Returns success, the element's tag and the mode used.",
       {selector, {"value", ArgType::String, true, "The text to enter"}}},
      {"evaluate",
       "Run JavaScript in the page and return its result's type and value. Use it only for what "
       "snapshot does not show or for complex event sequences.",
       {{"code", ArgType::String, true, "The JavaScript to run"}}},
      {"screenshot",
       "Take a screenshot of the page or of one element. Returns the image and the path of the "
       "file it was saved to.",
       {{"format", ArgType::String, false, "Image format", {"png", "jpeg"}},
        {"quality", ArgType::Integer, false, "JPEG quality, 0 to 100"},
        {"selector", ArgType::String, false,
         "Capture only this element (@e ref or CSS selector)"}}},
      {"network",
       "Record and read the page's network traffic: start or stop recording, list the recorded "
       "requests, or show one request and its response in detail.",
       {{"cmd", ArgType::String, true, "What to do", {"start", "stop", "list", "detail"}},
        {"filter", ArgType::String, false, "Only requests whose URL contains this text (list)"},
        {"requestId", ArgType::String, false, "The request to show (detail)"}}},
      {"upload",
       "Put local files into a file input. Returns success and the number of files.",
       {selector, {"files", ArgType::StringList, true, "Paths of the files to upload"}}},
      {"save_as_pdf",
       "Save the page as a PDF file. Returns the path of the file and further fields.",
       {{"paper_format", ArgType::String, false, "Paper format, e.g. A4 or Letter"},
        {"landscape", ArgType::Boolean, false, "Landscape orientation"},
        {"scale", ArgType::Number, false, "Scale of the page's rendering"}}},
      {"list_tabs", "List the tabs of the current session. Returns success and the tabs.", {}},
      {"close_tab", "Close the current tab. Returns success.", {}},
      {"close_session",
       "Close every tab of the session's tab group when the task no longer needs its pages. "
       "Returns success and what was closed.",
       {}},
  };
}

object withSession(const Tool& tool) {
  auto schema = inputSchema(tool);
  schema["properties"].as_object()[kSessionArgument] =
      object{{"type", "string"},
             {"description",
              "Name of the task this call belongs to; all of a task's tabs stay in one tab group. "
              "Leave it out to use this server's own session."}};
  return schema;
}

bool hasType(const value& v, const Argument& argument) {
  switch (argument.type) {
    case ArgType::String:
      if (!v.is_string()) return false;
      if (argument.choices.empty()) return true;
      for (const auto choice : argument.choices) {
        if (v.get_string() == choice) return true;
      }
      return false;
    case ArgType::Boolean:
      return v.is_bool();
    case ArgType::Number:
      return v.is_number();
    case ArgType::Integer:
      if (v.is_double()) {
        const double d = v.get_double();
        return std::isfinite(d) && d == std::trunc(d);
      }
      return v.is_int64() || v.is_uint64();
    case ArgType::StringList:
      if (!v.is_array()) return false;
      for (const auto& item : v.get_array()) {
        if (!item.is_string()) return false;
      }
      return true;
    case ArgType::Any:
      return true;
  }
  return false;
}

std::string expectation(const Argument& argument) {
  switch (argument.type) {
    case ArgType::String:
      if (!argument.choices.empty()) {
        std::string text = "one of";
        for (const auto choice : argument.choices) text.append(" \"").append(choice).append("\"");
        return text;
      }
      return "a string";
    case ArgType::Boolean:
      return "true or false";
    case ArgType::Number:
      return "a number";
    case ArgType::Integer:
      return "a whole number";
    case ArgType::StringList:
      return "a list of strings";
    case ArgType::Any:
      return "any value";
  }
  return "a string";
}

}  // namespace

// Built on the first call and kept until the program ends, so the pointers findTool returns stay
// valid and callers need not copy the entry.
const std::vector<Tool>& tools() {
  static const std::vector<Tool> kTools = makeTools();
  return kTools;
}

const Tool* findTool(std::string_view name) {
  for (const auto& tool : tools()) {
    if (tool.name == name) return &tool;
  }
  return nullptr;
}

array toolList() {
  array list;
  for (const auto& tool : tools()) {
    list.push_back(listEntry(tool, withSession(tool)));
  }
  return list;
}

// Takes the arguments by value, removes the session and returns the rest for forwarding. Checking
// stops at the first fault, in the order of the table. Names the tool does not declare are not
// looked at and stay in the result.
errors::Result<CheckedArguments> checkArguments(const Tool& tool, object arguments) {
  CheckedArguments checked;
  if (const auto* session = arguments.if_contains(kSessionArgument)) {
    if (!session->is_null() && !session->is_string()) {
      return errors::make("argument \"session\" must be a string");
    }
    if (session->is_string()) checked.session = session->get_string();
    // Erased even when null, so the session never appears among the tool's own arguments. The text
    // is copied beforehand because erasing ends the life of the value `session` points to.
    arguments.erase(kSessionArgument);
  }
  for (const auto& argument : tool.arguments) {
    const auto* given = arguments.if_contains(argument.name);
    // Null counts as absent: a required argument given as null is reported missing, while an
    // optional one is skipped and its null remains in the forwarded arguments.
    if (!given || given->is_null()) {
      if (argument.required) {
        return errors::make("missing required argument \"" + std::string(argument.name) + "\" (" +
                            expectation(argument) + ")");
      }
      continue;
    }
    if (!hasType(*given, argument)) {
      return errors::make("argument \"" + std::string(argument.name) + "\" must be " +
                          expectation(argument));
    }
  }
  // The move comes after the loop because `given` points into `arguments` during the checks.
  checked.args = std::move(arguments);
  return checked;
}

}  // namespace mcp
