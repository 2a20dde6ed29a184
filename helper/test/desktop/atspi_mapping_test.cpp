// The translation tables of the AT-SPI accessibility service and its window matching, which
// need no desktop.
#include <gtest/gtest.h>

#include "helper/platform/atspi/atspi_roles.h"
#include "helper/platform/atspi/window_match.h"

namespace {

using namespace platform::atspi;

// Feeds fixed inputs to the functions that turn AT-SPI roles and action names into AX names, and
// to the matcher that finds a frame's window in a list. Each test builds its own table or list and
// shares no state with the others, so they can run in any order. The role and action tests loop
// over rows of input and expected name. The window tests make their list entries with one small
// builder and vary process, number and bounds.
struct RoleCase {
  AtspiRole role;
  // Rows that leave this at its defaults test the role by itself; the others set just the one fact
  // that changes the answer.
  RoleContext context;
  std::string_view expected;
};

TEST(AtspiRoleMapping, RolesTakeTheHelpersNames) {
  // Some roles appear more than once because context decides: ATSPI_ROLE_MENU is AXMenuBarItem
  // under a menu bar, AXMenuItem under a menu and AXMenu under a menu item.
  const RoleCase cases[] = {
      {ATSPI_ROLE_PUSH_BUTTON, {}, "AXButton"},
      {ATSPI_ROLE_TOGGLE_BUTTON, {}, "AXCheckBox"},
      {ATSPI_ROLE_CHECK_BOX, {}, "AXCheckBox"},
      {ATSPI_ROLE_RADIO_BUTTON, {}, "AXRadioButton"},
      {ATSPI_ROLE_TEXT, {}, "AXTextField"},
      {ATSPI_ROLE_ENTRY, {}, "AXTextField"},
      {ATSPI_ROLE_TEXT, {.multiLine = true}, "AXTextArea"},
      {ATSPI_ROLE_PASSWORD_TEXT, {}, "AXTextField"},
      {ATSPI_ROLE_LABEL, {}, "AXStaticText"},
      {ATSPI_ROLE_MENU_BAR, {}, "AXMenuBar"},
      {ATSPI_ROLE_MENU, {.parent = ATSPI_ROLE_MENU_BAR}, "AXMenuBarItem"},
      {ATSPI_ROLE_MENU, {.parent = ATSPI_ROLE_MENU}, "AXMenuItem"},
      {ATSPI_ROLE_MENU, {.parent = ATSPI_ROLE_MENU_ITEM}, "AXMenu"},
      {ATSPI_ROLE_MENU_ITEM, {.parent = ATSPI_ROLE_MENU}, "AXMenuItem"},
      {ATSPI_ROLE_MENU_ITEM, {.parent = ATSPI_ROLE_MENU_BAR}, "AXMenuBarItem"},
      {ATSPI_ROLE_CHECK_MENU_ITEM, {.parent = ATSPI_ROLE_POPUP_MENU}, "AXMenuItem"},
      {ATSPI_ROLE_FRAME, {}, "AXWindow"},
      {ATSPI_ROLE_DIALOG, {}, "AXWindow"},
      {ATSPI_ROLE_APPLICATION, {}, "AXApplication"},
      {ATSPI_ROLE_SCROLL_PANE, {}, "AXScrollArea"},
      {ATSPI_ROLE_SCROLL_BAR, {}, "AXScrollBar"},
      {ATSPI_ROLE_TABLE, {}, "AXTable"},
      {ATSPI_ROLE_TREE_TABLE, {}, "AXOutline"},
      {ATSPI_ROLE_TABLE_CELL, {}, "AXCell"},
      {ATSPI_ROLE_LIST_ITEM, {}, "AXRow"},
      {ATSPI_ROLE_COMBO_BOX, {}, "AXPopUpButton"},
      {ATSPI_ROLE_COMBO_BOX, {.editable = true}, "AXComboBox"},
      {ATSPI_ROLE_SLIDER, {}, "AXSlider"},
      {ATSPI_ROLE_IMAGE, {}, "AXImage"},
      {ATSPI_ROLE_LINK, {}, "AXLink"},
      {ATSPI_ROLE_FILLER, {}, "AXGroup"},
      {ATSPI_ROLE_DRAWING_AREA, {}, "AXGroup"},
      {ATSPI_ROLE_CANVAS, {}, "AXGroup"},
      {ATSPI_ROLE_UNKNOWN, {}, "AXUnknown"},
      {ATSPI_ROLE_INVALID, {}, "AXUnknown"},
  };
  for (const auto& c : cases) {
    // A mismatch does not stop the loop, so one run shows every wrong row, each with its AT-SPI
    // role name.
    EXPECT_EQ(axRole(c.role, c.context), c.expected) << atspi_role_get_name(c.role);
  }
  // The role of a password field is the plain AXTextField, so the subrole is what sets it apart.
  EXPECT_EQ(axSubrole(ATSPI_ROLE_PASSWORD_TEXT), "AXSecureTextField");
  EXPECT_EQ(axSubrole(ATSPI_ROLE_DIALOG), "AXDialog");
  EXPECT_EQ(axSubrole(ATSPI_ROLE_PUSH_BUTTON), "");
}

TEST(AtspiRoleMapping, ActionNames) {
  // The role here is the translated AX name, and it can change the result: "activate" becomes
  // AXPress on a button and AXConfirm in a text field, but stays as it is on a cell. "Press" with
  // a capital still maps to AXPress, while a name that is kept, like "Activate" on a row, keeps
  // its capital.
  const struct {
    std::string_view name;
    std::string_view role;
    std::string_view expected;
  } cases[] = {
      {"click", "AXButton", "AXPress"},
      {"Press", "AXButton", "AXPress"},
      {"activate", "AXCell", "activate"},
      {"Activate", "AXRow", "Activate"},
      {"activate", "AXButton", "AXPress"},
      {"toggle", "AXCheckBox", "AXPress"},
      {"jump", "AXLink", "AXPress"},
      {"activate", "AXTextField", "AXConfirm"},
      {"activate", "AXTextArea", "AXConfirm"},
      {"showMenu", "AXButton", "AXShowMenu"},
      {"expand or contract", "AXCell", "expand or contract"},
      {"edit", "AXCell", "edit"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(axActionName(c.name, c.role), c.expected) << c.name << " on " << c.role;
  }
}

platform::WindowListEntry window(std::int64_t pid, std::int64_t number, platform::Rect bounds) {
  return {.ownerPid = pid,
          .layer = 0,
          .number = number,
          .bounds = bounds,
          .name = {},
          .onScreen = true,
          .minimized = {},
          .surfaces = {}};
}

TEST(AtspiWindowMatch, PrefersTheSameBoundsThenTheNearestWithinDecorations) {
  const platform::Rect client{320, 167, 640, 480};
  // Reaches 1 past the client at the left and right, 20 above it and 5 below: 147 + 505 is 652,
  // against 167 + 480, which is 647.
  const platform::Rect decorated{319, 147, 642, 505};  // a title bar and borders around it
  const std::vector<platform::WindowListEntry> windows{
      window(7, 1, {0, 0, 640, 480}),      // same process, elsewhere
      window(8, 2, client),                // another process at the same place
      window(7, 3, client),                // the client window
      window(7, 4, {330, 180, 600, 440}),  // a smaller window near it
  };
  EXPECT_EQ(matchWindowNumber(7, client, windows), 3u);
  // No entry has exactly these bounds, so the nearest wins: window 3 starts 1 to the right and 20
  // lower, window 4 starts 11 to the right and 33 lower.
  EXPECT_EQ(matchWindowNumber(7, decorated, windows), 3u);
  // The same frame gives another number for another process, because entries of other processes do
  // not count.
  EXPECT_EQ(matchWindowNumber(8, decorated, windows), 2u);
  EXPECT_EQ(matchWindowNumber(9, client, windows), std::nullopt);
  // The process has windows, but none near this frame. The answer is then nothing, not the least
  // bad candidate.
  EXPECT_EQ(matchWindowNumber(7, {900, 700, 100, 50}, windows), std::nullopt);

  // Three entries that would match by process and place, each unusable in one way: no number, no
  // bounds, or a negative number.
  auto unnumbered = window(7, 5, client);
  unnumbered.number.reset();
  auto unbounded = window(7, 6, client);
  unbounded.bounds.reset();
  EXPECT_EQ(matchWindowNumber(7, client, {unnumbered, unbounded, window(7, -1, client)}),
            std::nullopt);
}

// GTK 4 places its window at (0, 0) and measures from there: the window is found by its size, and
// its corner is where the toolkit's coordinates start.
TEST(AtspiWindowMatch, FindsAWindowMeasuredFromItsCornerBySize) {
  // Both listed windows of 365 by 496 are 10 larger each way than this frame, so the size match
  // has to allow for a margin.
  const platform::Rect fromCorner{0, 0, 355, 486};
  const std::vector<platform::WindowListEntry> windows{
      window(7, 1, {40, 30, 900, 700}),    // same process, another size
      window(8, 2, {457, 164, 365, 496}),  // another process of that size
      window(7, 3, {457, 164, 365, 496}),  // the window, with the toolkit's shadow around it
  };
  const auto match = matchWindow(7, fromCorner, windows);
  ASSERT_TRUE(match.has_value());
  // Window 2 has identical bounds, so only the process tells the two apart.
  EXPECT_EQ(match->number, 3u);
  // The corner is the listed window's top left, to be added to the toolkit's coordinates: (10, 20)
  // in the window is (467, 184) on the screen.
  EXPECT_EQ(match->corner, (platform::Point{457, 164}));
  EXPECT_EQ(matchWindowNumber(7, fromCorner, windows), 3u);
  // Only a frame at (0, 0) is measured from a corner.
  EXPECT_EQ(matchWindowNumber(7, {5, 5, 355, 486}, windows), std::nullopt);
  // At the origin but far from either size the process has, so the margin does not stretch to it.
  EXPECT_EQ(matchWindowNumber(7, {0, 0, 200, 100}, windows), std::nullopt);
  // A window that lies where the frame says is the one.
  EXPECT_EQ(matchWindow(7, {0, 0, 900, 700}, {window(7, 4, {0, 0, 900, 700}), windows[0]})->corner,
            (platform::Point{0, 0}));
}

// A native Wayland window: its toolkit measures from the corner of whichever of its frame and
// surfaces has the accessible window's size (GTK 4 its frame, GTK 3 its shadowed buffer).
TEST(AtspiWindowMatch, AWaylandWindowIsMeasuredFromTheSurfaceOfItsSize) {
  auto wayland = window(7, 3, {460, 169, 360, 489});
  wayland.surfaces = {{399, 114, 482, 611}};
  const std::vector<platform::WindowListEntry> windows{window(8, 2, {460, 169, 360, 489}), wayland};
  struct Case {
    platform::Rect frame;
    std::optional<platform::Point> corner;
  } cases[] = {
      {{0, 0, 360, 489}, platform::Point{460, 169}},  // the frame's size
      {{0, 0, 482, 611}, platform::Point{399, 114}},  // the buffer's size
      {{0, 0, 478, 605}, platform::Point{399, 114}},  // nearest the buffer
      {{0, 0, 900, 900}, std::nullopt},               // no window of that size
  };
  for (const auto& c : cases) {
    const auto match = nearestBySize(7, c.frame, windows);
    EXPECT_EQ(match ? std::optional(match->corner) : std::nullopt, c.corner)
        << c.frame.width << "x" << c.frame.height;
  }
  EXPECT_TRUE(nativeWayland(7, windows));
  EXPECT_FALSE(nativeWayland(8, windows));
}

// Qt's content inside the decoration it draws: 3 px borders and a 30 px title bar.
TEST(AtspiWindowMatch, DecoratedContentLiesBelowTheTitleBarBetweenTheBorders) {
  struct Case {
    platform::Rect outer;
    double width, height;
    platform::Point corner;
  } cases[] = {
      {{0, 32, 706, 533}, 700, 500, {3, 62}},        // Qt 5's own decoration
      {{399, 114, 482, 611}, 482, 611, {399, 114}},  // the content's size: no decoration
      {{10, 20, 300, 200}, 300, 190, {10, 30}},      // a title bar alone
      {{10, 20, 300, 200}, 310, 190, {10, 20}},      // content wider than the window
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decoratedContentCorner(c.outer, c.width, c.height), c.corner)
        << c.width << "x" << c.height;
  }
}

}  // namespace
