#include "helper/platform/atspi/text_caret.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "helper/platform/atspi/atspi_element.h"
#include "helper/platform/atspi/window_placement.h"

namespace platform::atspi {
namespace {

// Chromium moves the caret in its renderer process, after it has answered: the caret is read
// again this often until it stands where it was put.
constexpr int kCaretChecks = 15;
constexpr auto kCaretCheckPause = std::chrono::milliseconds(20);

struct Box {
  gint x, y, width, height;
};

std::optional<Box> characterBox(AtspiText* text, gint offset, AtspiCoordType coordinates) {
  CallError error;
  AtspiRect* rect = atspi_text_get_character_extents(text, offset, coordinates, error.out());
  if (error.failed() || rect == nullptr) {
    g_free(rect);
    return std::nullopt;
  }
  const Box box{rect->x, rect->y, rect->width, rect->height};
  g_free(rect);
  return box;
}

bool onLine(const std::optional<Box>& box, gint y) {
  return box && box->height > 0 && box->y <= y && y < box->y + box->height;
}

// The first of the characters before `end` that lies after (x, y): one whose line lies below
// it, or on whose line the point is left of the character's middle; `end` when none does.
// Characters run in reading order, top to bottom and left to right along a line, so a binary
// search finds it. Absent when the application does not answer.
// `coordinates`: the toolkit's own, in which (x, y) are.
std::optional<gint> firstCharacterAfter(AtspiText* text, gint end, gint x, gint y,
                                        AtspiCoordType coordinates) {
  auto after = [&](const Box& box) {
    if (box.height <= 0) return true;
    if (box.y + box.height <= y) return false;
    if (box.y > y) return true;
    return x < box.x + box.width / 2;
  };
  gint low = 0, high = end;
  while (low < high) {
    const gint middle = low + (high - low) / 2;
    auto box = characterBox(text, middle, coordinates);
    if (!box) return std::nullopt;
    if (after(*box)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

// The caret offset a click at (x, y) gives, from the extents of the characters before `end`, for
// toolkits that answer no offset at a point (Qt's text editors answer -1 everywhere). A point
// beyond a line's end gives that line's end. Qt gives characters out of view empty extents
// (taken as lying after the view) or stale ones, so the answer counts only when a character
// next to it is on the point's line.
std::optional<gint> searchCharacters(AtspiText* text, gint end, gint x, gint y,
                                     AtspiCoordType coordinates) {
  const auto low = firstCharacterAfter(text, end, x, y, coordinates);
  if (!low) return std::nullopt;
  const auto at = *low < end ? characterBox(text, *low, coordinates) : std::nullopt;
  if (onLine(at, y)) return low;
  if (*low > 0 && onLine(characterBox(text, *low - 1, coordinates), y)) {
    // Past the end of a line: before its line break, or at the end of the searched text.
    return *low < end ? *low - 1 : *low;
  }
  return std::nullopt;
}

// For a point in a gap above a line (the text's top margin, the space between two lines), the
// height of the middle of that line, where a click in the gap puts the caret. Absent for a point
// below every line.
std::optional<gint> lineBelowGap(AtspiText* text, gint count, gint x, gint y,
                                 AtspiCoordType coordinates) {
  const auto low = firstCharacterAfter(text, count, x, y, coordinates);
  if (!low || *low >= count) return std::nullopt;
  const auto below = characterBox(text, *low, coordinates);
  if (!below || below->height <= 0 || below->y <= y) return std::nullopt;
  if (*low > 0) {
    const auto above = characterBox(text, *low - 1, coordinates);
    if (!above || above->height <= 0 || above->y + above->height > y) return std::nullopt;
  }
  return below->y + below->height / 2;
}

// The offset of the first line break before `limit`, else `limit`.
gint firstLineEnd(AtspiText* text, gint limit) {
  CallError error;
  gchar* start = atspi_text_get_text(text, 0, limit, error.out());
  if (error.failed() || start == nullptr) {
    g_free(start);
    return limit;
  }
  const gchar* lineBreak = std::strchr(start, '\n');
  const gint end =
      lineBreak ? static_cast<gint>(g_utf8_pointer_to_offset(start, lineBreak)) : limit;
  g_free(start);
  return end;
}

std::optional<gint> offsetFromCharacters(AtspiText* text, gint x, gint y,
                                         AtspiCoordType coordinates) {
  CallError error;
  const gint count = atspi_text_get_character_count(text, error.out());
  if (error.failed() || count <= 0) return std::nullopt;
  auto found = searchCharacters(text, count, x, y, coordinates);
  if (!found) {
    // GTK 4 takes no sent clicks: without an offset the text would go in at its old caret.
    const auto lineY = lineBelowGap(text, count, x, y, coordinates);
    if (!lineY) return std::nullopt;
    y = *lineY;
    found = searchCharacters(text, count, x, y, coordinates);
  }
  if (!found || *found == 0) return found;
  // Qt's plain-text editors report every line's characters at the height of the first line, where
  // only the first line's characters are: a point on the first line's height means the first
  // line, wherever the search among all the lines ended.
  const gint lineEnd = firstLineEnd(text, *found);
  if (lineEnd < *found && onLine(characterBox(text, 0, coordinates), y)) {
    return searchCharacters(text, lineEnd, x, y, coordinates);
  }
  return found;
}

bool caretStandsAt(AtspiText* text, gint offset) {
  for (int check = 0; check < kCaretChecks; ++check) {
    CallError error;
    const gint now = atspi_text_get_caret_offset(text, error.out());
    if (error.failed()) return false;
    if (now == offset) return true;
    std::this_thread::sleep_for(kCaretCheckPause);
  }
  return false;
}

}  // namespace

AXError placeCaret(AtspiAccessible* object, gint x, gint y) {
  Owned<AtspiText> text(atspi_accessible_get_text_iface(object));
  if (!text) return AXError::attributeUnsupported;
  CallError error;
  std::optional<gint> offset;
  // GTK 4 (4.8) never answers the offset at a point on Wayland: the call waits for libatspi's
  // timeout, 15 s for an application the process has just met. Its characters' extents answer
  // at once, in window coordinates (on Wayland it refuses screen coordinates), on X11 too.
  const bool fromWindow = measuresFromWindow(object);
  if (!fromWindow) {
    offset = atspi_text_get_offset_at_point(text.get(), x, y, ATSPI_COORD_TYPE_SCREEN, error.out());
    if (error.failed()) return AXError::cannotComplete;
  }
  if (!offset || *offset < 0) {
    offset = offsetFromCharacters(text.get(), x, y,
                                  fromWindow ? ATSPI_COORD_TYPE_WINDOW : ATSPI_COORD_TYPE_SCREEN);
  }
  if (!offset) return AXError::noValue;
  atspi_text_set_caret_offset(text.get(), *offset, error.out());
  if (error.failed()) return AXError::cannotComplete;
  // Some toolkits accept the call and leave the caret where it was: only a caret that moved
  // counts, so that the caller can still click.
  return caretStandsAt(text.get(), *offset) ? AXError::success : AXError::failure;
}

}  // namespace platform::atspi
