/*
 * Describes the helper's commands as data for a Model Context Protocol client: their names, what
 * they do and return, and the arguments they take. makeTools writes the table, mcpTools builds it
 * once and keeps it, and the other two functions read that copy: findMcpTool searches it by name,
 * mcpToolList turns it into the JSON of tools/list. A listed tool can therefore also be found, and
 * an edit to the table reaches both. Nothing here runs a command or checks a call's arguments.
 */
#include "helper/mcp/tools.h"

namespace helper {
namespace {

using mcp::ArgType;
using mcp::Argument;
using mcp::Tool;

// The members are the key, the kind of value, whether a call must give it, and the text the agent
// reads. The command looks the value up by the same key (menuCommand reads "bundleId"), so a
// change of spelling has to be made in both places. open_app declares its own bundleId, because
// there it is optional.
const Argument kBundleId{"bundleId", ArgType::String, true,
                         "The application's id as list_apps, resolve_app or frontmost give it "
                         "(its desktop entry id, e.g. org.gnome.TextEditor)"};
// Optional, unlike bundleId. menu does not take it, since it works on the application's menu bar
// and not on one of its windows.
const Argument kWindowId{"windowId", ArgType::Integer, false,
                         "The window's window_id from list_windows; leave it out for the "
                         "application's main window (else its largest on-screen one)"};
// Optional because target can take the place of a point; the table does not tie the two together,
// so the descriptions have to say it. A button drawn at 120,40 in the captured image is x 120, y
// 40 wherever the window lies on the screen. The display_ pointer tools take global screen points
// instead and so declare their own x and y, required there.
const Argument kX{"x", ArgType::Number, false,
                  "Horizontal position in window-local pixels of the window's capture_window "
                  "image (ax_summary's frame_px use the same space)"};
const Argument kY{"y", ArgType::Number, false,
                  "Vertical position in window-local pixels of the window's capture_window image"};
// The fifth member lists the values the argument may have, here a single one; type's mode lists
// two. Arguments without such a list, such as click's button, name their values in the description
// alone.
const Argument kTarget{"target",
                       ArgType::String,
                       false,
                       "\"focused\" to act on the application's focused element instead of x,y",
                       {"focused"}};

// Each entry is a name, a description and a list of arguments, empty for tools such as ping that
// take none. The order written here is the order the client sees in tools/list. Tool names are
// also quoted in other tools' descriptions and in kMcpInstructions, and no code compares them, so
// renaming a tool means searching these texts too.
std::vector<Tool> makeTools() {
  // Arguments that look alike can differ between tools. scroll's dy counts notches and positive
  // goes down, while display_scroll's dy counts whole pixels and positive goes towards the top, so
  // a dy of 3 means opposite directions in the two. drag requires its end point but not its start,
  // which target may give instead. menu marks both path and list as optional, yet menuCommand
  // refuses a call with neither; list is of type Any because its presence alone counts, even when
  // its value is null.
  return {
      {"ping", "Check that the helper is alive. Returns pong and the helper's version.", {}},
      {"permissions",
       "Report whether the helper may read accessibility trees and capture the screen. Returns "
       "accessibility and screen_recording (booleans).",
       {{"prompt", ArgType::Boolean, false, "Ask the user for what is missing"}}},
      {"frontmost",
       "Name the application the user is working in. Returns its bundleId, displayName and pid.",
       {}},
      {"list_apps",
       "List the applications, running ones first, then installed ones. Returns apps (bundleId, "
       "displayName, pid, "
       "running) and total. Use a bundleId from here in the other tools.",
       {{"query", ArgType::String, false,
         "Only applications whose name or id contains this text (any case)"},
        {"limit", ArgType::Integer, false, "At most this many applications (default 50)"}}},
      {"resolve_app",
       "Find the one application a name means (display name, id or executable). Returns its "
       "bundleId, displayName, path, pid and whether it is running.",
       {{"app", ArgType::String, true, "The application's name or id, e.g. \"Text Editor\""}}},
      {"list_windows",
       "List a running application's windows, main window first. Returns windows with "
       "window_id, title, bounds in global points, scale, is_minimized and is_off_space.",
       {kBundleId}},
      {"capture_window",
       "Take a picture of one window, even when it is covered, without raising it. Call it (and "
       "ax_summary) before acting on a window: the image's pixels are the window-local "
       "coordinates that click, type, scroll and drag take. Returns the PNG image, and as text "
       "the window, scale, width and height.",
       {kBundleId, kWindowId}},
      {"ax_summary",
       "Read the visible, meaningful elements of a window from its accessibility tree: each "
       "with its index, role, title, value, actions and frame_px [x, y, w, h] in the window's "
       "capture pixels. Call it first: act on an element by clicking the centre of its "
       "frame_px.",
       {kBundleId, kWindowId}},
      {"click",
       "Click in a window of an application in the background: the element at x,y is pressed "
       "through accessibility where it can be, else a mouse click is sent to the application "
       "alone. The user's pointer, focus and active window stay as they are. Returns path (ax, "
       "cgevent or none), op, the element's role, title and ancestry, and unverified.",
       {kBundleId,
        kWindowId,
        kX,
        kY,
        kTarget,
        {"button", ArgType::String, false,
         "\"left\" (default; the only one that may press through accessibility) or \"right\""},
        {"count", ArgType::Integer, false, "Number of clicks (default 1; 2 for a double click)"},
        {"allow_raw", ArgType::Boolean, false,
         "false forbids sending mouse events when no accessibility press is possible"}}},
      {"type",
       "Enter text into a text field of an application in the background, at x,y or into its "
       "focused element, through accessibility where it can (else as key events to the "
       "application alone). Returns path, op, the field's role and, when it replaced content, "
       "the previous text.",
       {kBundleId,
        {"text", ArgType::String, true, "The text to enter (may be empty)"},
        kWindowId,
        {"mode",
         ArgType::String,
         false,
         "\"insert\" (default) inserts at the caret; \"replace\" replaces the field's whole "
         "content",
         {"insert", "replace"}},
        {"overwrite_existing", ArgType::Boolean, false,
         "Allow replacing a non-empty field when an insert at the caret does not take"},
        {"allow_raw", ArgType::Boolean, false, "false forbids sending key events"},
        kTarget,
        kX,
        kY}},
      {"key",
       "Send a key combination to an application in the background, e.g. \"return\", "
       "\"ctrl+a\", \"shift+tab\". Returns path, op and the combo.",
       {kBundleId,
        {"combo", ArgType::String, true,
         "Modifiers (ctrl, shift, alt, cmd) and one key joined with \"+\"; keys: return, enter, "
         "escape, tab, space, backspace, delete, forwarddelete, up, down, left, right, a, c, v, "
         "x, z"},
        kWindowId}},
      {"scroll",
       "Scroll the content at x,y (or around the focused element) of an application in the "
       "background, through its scroll bar where it can, else with the wheel. Returns path, op "
       "and, on the scroll bar, its value from and to (0 top, 1 bottom).",
       {kBundleId,
        {"dy", ArgType::Number, true,
         "Notches to scroll; positive scrolls down (towards the end), negative up"},
        kWindowId,
        kTarget,
        kX,
        kY}},
      {"menu",
       "Press an item of an application's menu bar, or list its menus, in the background. "
       "Returns the item pressed, or the titles listed.",
       {kBundleId,
        {"path", ArgType::StringList, false,
         "Titles from the top-level menu down to the item, e.g. [\"File\", \"Save As…\"]"},
        {"list", ArgType::Any, false,
         "When present, list instead of pressing: a top-level menu's title lists its items, "
         "any other value (true, null) lists the top-level menus"}}},
      {"open_app",
       "Launch an application, or find it running, and wait for its window; it comes to the "
       "front only with activates. Returns bundleId, displayName, was_running and windows.",
       {{"app", ArgType::String, false, "The application's name or id"},
        {"bundleId", ArgType::String, false, "The application's id, when app is not given"},
        {"activates", ArgType::Boolean, false, "Bring it to the front (default false)"}}},
      {"capture_display",
       "Take a picture of the whole main display, or of chosen applications' windows on it. "
       "Returns the PNG image, and as text its width, height, the display's frame in global "
       "points and the applications included.",
       {{"include_bundle_ids", ArgType::StringList, false,
         "Show only these applications' windows"}}},
      {"drag",
       "Drag with the left button from x,y (or the focused element) to to_x,to_y in one window "
       "of an application in the background. Returns path and op.",
       {kBundleId,
        kTarget,
        kX,
        kY,
        {"to_x", ArgType::Number, true, "End point, window-local pixels of the window's capture"},
        {"to_y", ArgType::Number, true, "End point, window-local pixels of the window's capture"},
        kWindowId}},
      {"read_clipboard",
       "Read the clipboard's text. Returns text, hasText and changeCount (compare two readings "
       "to see whether it changed).",
       {}},
      {"write_clipboard",
       "Replace the clipboard's content with text. Returns ok and changeCount.",
       {{"text", ArgType::String, true, "The text to put on the clipboard"}}},
      {"bring_to_space",
       "Bring a running application's windows to the user's current desktop and wait until one "
       "is reachable. Returns windows and a note.",
       {kBundleId}},
      {"display_move",
       "Move the user's real pointer to a point of the screen. Display-level: prefer the "
       "background tools (click, type, ...), which leave the user's pointer alone.",
       {{"x", ArgType::Number, true, "Global screen points from the main display's top-left"},
        {"y", ArgType::Number, true, "Global screen points from the main display's top-left"}}},
      {"display_click",
       "Click with the user's real pointer at a point of the screen, on whatever is there. "
       "Display-level: prefer click. Returns ok, button and count.",
       {{"x", ArgType::Number, true, "Global screen points"},
        {"y", ArgType::Number, true, "Global screen points"},
        {"button", ArgType::String, false, "left (default), right or middle"},
        {"count", ArgType::Integer, false, "Number of clicks, 1 to 3 (default 1)"},
        {"modifiers", ArgType::String, false,
         "Keys held during the click joined with \"+\", e.g. \"shift\" or \"ctrl+shift\""}}},
      {"display_mouse_down",
       "Press the left button of the user's real pointer at a point of the screen. "
       "Display-level; end it with display_mouse_up.",
       {{"x", ArgType::Number, true, "Global screen points"},
        {"y", ArgType::Number, true, "Global screen points"}}},
      {"display_mouse_up",
       "Release the left button of the user's real pointer at a point of the screen.",
       {{"x", ArgType::Number, true, "Global screen points"},
        {"y", ArgType::Number, true, "Global screen points"}}},
      {"display_drag",
       "Drag with the user's real pointer from one point of the screen to another. "
       "Display-level: prefer drag.",
       {{"from_x", ArgType::Number, true, "Start, global screen points"},
        {"from_y", ArgType::Number, true, "Start, global screen points"},
        {"x", ArgType::Number, true, "End, global screen points"},
        {"y", ArgType::Number, true, "End, global screen points"}}},
      {"display_scroll",
       "Turn the wheel under the user's real pointer at a point of the screen. Display-level: "
       "prefer scroll.",
       {{"x", ArgType::Number, true, "Global screen points"},
        {"y", ArgType::Number, true, "Global screen points"},
        {"dy", ArgType::Integer, false, "Vertical pixels; positive scrolls towards the top"},
        {"dx", ArgType::Integer, false, "Horizontal pixels"}}},
      {"display_type",
       "Type text into whichever application has the keyboard focus. Display-level: prefer "
       "type. Returns ok and the number of characters.",
       {{"text", ArgType::String, true, "The text to type"}}},
      {"display_key",
       "Press a key combination in whichever application has the keyboard focus, e.g. "
       "\"ctrl+shift+t\", \"f5\", \"alt\". Display-level: prefer key. Returns ok, combo and "
       "repeat.",
       {{"combo", ArgType::String, true,
         "Modifiers and at most one key joined with \"+\" (letters, digits, symbols, named and "
         "function keys)"},
        {"repeat", ArgType::Integer, false, "How many times, 1 to 50 (default 1)"},
        {"hold_ms", ArgType::Integer, false, "How long each press is held (default 25 ms)"}}},
      {"cursor_position",
       "Tell where the user's pointer is. Returns x and y in global screen points.",
       {}},
  };
}

}  // namespace

// The extern declaration in the header gives this constant external linkage; without it, a const
// at namespace scope would be visible in this file alone and others could not link to it. The view
// refers to a string literal, which lives as long as the program.
const std::string_view kMcpInstructions =
    "These tools observe and drive the applications on the user's desktop in the background: "
    "click, type, key, scroll, drag and menu act on one application's window without moving "
    "the user's pointer, taking the focus or raising the window. Find the application with "
    "list_apps (or open_app), then call ax_summary and capture_window on its window first: "
    "their pixels (frame_px, the image) are the window-local coordinates that the actions "
    "take. Check a result with ax_summary or capture_window again. The display_ tools move "
    "the user's real pointer and keyboard; use them only when a background tool cannot do the "
    "job.";

const std::vector<Tool>& mcpTools() {
  // A local static is built during the first call, and the language makes any other thread that
  // arrives meanwhile wait for it. The server works with two threads, so this spares the table a
  // lock. It is const afterwards, so pointers into it stay valid.
  static const std::vector<Tool> kTools = makeTools();
  return kTools;
}

// Compares whole names, case included: "click" finds click but not display_click, and "Click"
// finds nothing. The result belongs to the table, so callers must not delete it, and they have to
// test it for null before use.
const Tool* findMcpTool(std::string_view name) {
  for (const auto& tool : mcpTools()) {
    // The loop variable has to be a reference: the address of a by-value copy would dangle as soon
    // as the function returned.
    if (tool.name == name) return &tool;
  }
  return nullptr;
}

// Keeps the finished JSON, so the schemas are worked out once and not for each request. The first
// call also builds the table if nothing has yet.
const boost::json::array& mcpToolList() {
  // Calling the lambda on the spot lets a filled array initialise a const object, and puts the
  // loop under the static's once-only guarantee.
  static const boost::json::array kList = [] {
    boost::json::array list;
    // The schema comes from the same Tool that findMcpTool returns, so the advertised arguments
    // and the looked-up ones cannot differ.
    for (const auto& tool : mcpTools()) list.push_back(mcp::listEntry(tool, inputSchema(tool)));
    return list;
  }();
  return kList;
}

}  // namespace helper
