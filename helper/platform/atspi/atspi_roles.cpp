/*
 * Maps AT-SPI roles, values and action names to the helper's vocabulary without any bus call;
 * whatever depends on more than the role arrives as an argument. A caller asks roleDependsOnParent
 * and isTextEntryRole which context to collect, fills a RoleContext and passes it to axRole. The
 * resulting role name is then an input of axActionName, because the same action name means
 * different things on different elements. The predicates and the switch of axRole have to be
 * changed together.
 */
#include "helper/platform/atspi/atspi_roles.h"

#include <algorithm>
#include <cctype>

namespace platform::atspi {

namespace {

bool isMenuContainer(AtspiRole role) {
  return role == ATSPI_ROLE_MENU_BAR || role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU;
}

std::string_view itemRole(AtspiRole parent) {
  // Every parent other than a menu bar gives "AXMenuItem", including an invalid one whose role
  // could not be read.
  return parent == ATSPI_ROLE_MENU_BAR ? "AXMenuBarItem" : "AXMenuItem";
}

std::string lowercase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

bool roleDependsOnParent(AtspiRole role) {
  // These are the roles for which axRole reads `context.parent`. A role added there but not here
  // would be translated with an invalid parent.
  switch (role) {
    case ATSPI_ROLE_MENU:
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
    case ATSPI_ROLE_TEAROFF_MENU_ITEM:
      return true;
    default:
      return false;
  }
}

bool isMenuWithItems(AtspiRole role, AtspiRole parent) {
  // A menu inside a menu bar, menu or popup menu counts; the same role directly under a frame is a
  // plain menu.
  return role == ATSPI_ROLE_MENU && isMenuContainer(parent);
}

bool isTextEntryRole(AtspiRole role) {
  return role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_ENTRY;
}

bool isCheckable(AtspiRole role) {
  switch (role) {
    case ATSPI_ROLE_CHECK_BOX:
    case ATSPI_ROLE_TOGGLE_BUTTON:
    case ATSPI_ROLE_RADIO_BUTTON:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
      return true;
    default:
      return false;
  }
}

double checkMark(AtspiRole role, bool indeterminate, bool checked, bool pressed) {
  // The mixed state is tested first and wins over a set checked state. Otherwise a pressed toggle
  // button gives 1, while a check box that is pressed but not checked gives 0.
  if (indeterminate) return 2;
  return checked || (role == ATSPI_ROLE_TOGGLE_BUTTON && pressed) ? 1 : 0;
}

double shareOfRange(double minimum, double maximum, double current) {
  const double span = maximum - minimum;
  // A range from 100 to 300 with the current value 150 gives 50 / 200 = 0.25. The test on the span
  // avoids dividing by zero and also gives 0 for a reversed range. Nothing is clamped, so the
  // result lies between 0 and 1 only if the current value lies within the range.
  return span > 0 ? (current - minimum) / span : 0;
}

bool isWindowRole(AtspiRole role) {
  switch (role) {
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_ALERT:
    case ATSPI_ROLE_FILE_CHOOSER:
    case ATSPI_ROLE_COLOR_CHOOSER:
    case ATSPI_ROLE_FONT_CHOOSER:
      return true;
    default:
      return false;
  }
}

std::string_view axRole(AtspiRole role, const RoleContext& context) {
  // Window roles have no case in the switch below and would otherwise end as "AXUnknown".
  if (isWindowRole(role)) return "AXWindow";
  switch (role) {
    case ATSPI_ROLE_APPLICATION:
      return "AXApplication";
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TABLE_COLUMN_HEADER:
    case ATSPI_ROLE_TABLE_ROW_HEADER:
    case ATSPI_ROLE_COLUMN_HEADER:
    case ATSPI_ROLE_ROW_HEADER:
      return "AXButton";
    case ATSPI_ROLE_PUSH_BUTTON_MENU:
      return "AXMenuButton";
    // Toggle buttons share this name with check boxes, and page tabs share theirs with radio
    // buttons; axSubrole is what tells them apart.
    case ATSPI_ROLE_TOGGLE_BUTTON:
    case ATSPI_ROLE_CHECK_BOX:
      return "AXCheckBox";
    case ATSPI_ROLE_RADIO_BUTTON:
    case ATSPI_ROLE_PAGE_TAB:
      return "AXRadioButton";
    case ATSPI_ROLE_PAGE_TAB_LIST:
      return "AXTabGroup";
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
      return context.multiLine ? "AXTextArea" : "AXTextField";
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_SPIN_BUTTON:
    case ATSPI_ROLE_EDITBAR:
      return "AXTextField";
    case ATSPI_ROLE_TERMINAL:
    case ATSPI_ROLE_DOCUMENT_TEXT:
      return "AXTextArea";
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_CAPTION:
    case ATSPI_ROLE_ACCELERATOR_LABEL:
    case ATSPI_ROLE_DESCRIPTION_TERM:
    case ATSPI_ROLE_DESCRIPTION_VALUE:
      return "AXStaticText";
    case ATSPI_ROLE_HEADING:
      return "AXHeading";
    case ATSPI_ROLE_MENU_BAR:
      return "AXMenuBar";
    case ATSPI_ROLE_POPUP_MENU:
      return "AXMenu";
    case ATSPI_ROLE_MENU:
      // A menu listed as an item takes the item's name: "AXMenuBarItem" under a menu bar,
      // "AXMenuItem" under another menu. Only a menu outside such containers is "AXMenu" itself.
      return isMenuContainer(context.parent) ? itemRole(context.parent) : "AXMenu";
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
    case ATSPI_ROLE_TEAROFF_MENU_ITEM:
      return itemRole(context.parent);
    case ATSPI_ROLE_SCROLL_PANE:
      return "AXScrollArea";
    case ATSPI_ROLE_SCROLL_BAR:
      return "AXScrollBar";
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX:
    case ATSPI_ROLE_DESCRIPTION_LIST:
      return "AXList";
    case ATSPI_ROLE_TABLE:
      return "AXTable";
    case ATSPI_ROLE_TREE:
    case ATSPI_ROLE_TREE_TABLE:
      return "AXOutline";
    case ATSPI_ROLE_LIST_ITEM:
    case ATSPI_ROLE_TABLE_ROW:
    case ATSPI_ROLE_TREE_ITEM:
      return "AXRow";
    case ATSPI_ROLE_TABLE_CELL:
      return "AXCell";
    case ATSPI_ROLE_COMBO_BOX:
      // Without typed text the combo box is only a list to choose from, hence the pop-up button.
      return context.editable ? "AXComboBox" : "AXPopUpButton";
    case ATSPI_ROLE_SLIDER:
    case ATSPI_ROLE_DIAL:
      return "AXSlider";
    case ATSPI_ROLE_PROGRESS_BAR:
      return "AXProgressIndicator";
    case ATSPI_ROLE_LEVEL_BAR:
    case ATSPI_ROLE_RATING:
      return "AXLevelIndicator";
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_ICON:
    case ATSPI_ROLE_DESKTOP_ICON:
    case ATSPI_ROLE_ANIMATION:
      return "AXImage";
    case ATSPI_ROLE_LINK:
      return "AXLink";
    case ATSPI_ROLE_TOOL_BAR:
      return "AXToolbar";
    case ATSPI_ROLE_TOOL_TIP:
      return "AXHelpTag";
    case ATSPI_ROLE_SPLIT_PANE:
      return "AXSplitGroup";
    case ATSPI_ROLE_SEPARATOR:
      return "AXSplitter";
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_DOCUMENT_FRAME:
    case ATSPI_ROLE_HTML_CONTAINER:
      return "AXWebArea";
    // Containers and document kinds with no closer name are listed explicitly, which keeps them
    // apart from the unknown roles of the default case.
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_VIEWPORT:
    case ATSPI_ROLE_LAYERED_PANE:
    case ATSPI_ROLE_GLASS_PANE:
    case ATSPI_ROLE_ROOT_PANE:
    case ATSPI_ROLE_INTERNAL_FRAME:
    case ATSPI_ROLE_OPTION_PANE:
    case ATSPI_ROLE_GROUPING:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_FORM:
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_BLOCK_QUOTE:
    case ATSPI_ROLE_ARTICLE:
    case ATSPI_ROLE_LANDMARK:
    case ATSPI_ROLE_STATUS_BAR:
    case ATSPI_ROLE_INFO_BAR:
    case ATSPI_ROLE_NOTIFICATION:
    case ATSPI_ROLE_HEADER:
    case ATSPI_ROLE_FOOTER:
    case ATSPI_ROLE_CALENDAR:
    case ATSPI_ROLE_DRAWING_AREA:
    case ATSPI_ROLE_CANVAS:
    case ATSPI_ROLE_EMBEDDED:
    case ATSPI_ROLE_DOCUMENT_SPREADSHEET:
    case ATSPI_ROLE_DOCUMENT_PRESENTATION:
    case ATSPI_ROLE_DOCUMENT_EMAIL:
      return "AXGroup";
    default:
      return "AXUnknown";
  }
}

std::string_view axSubrole(AtspiRole role) {
  switch (role) {
    case ATSPI_ROLE_PASSWORD_TEXT:
      return "AXSecureTextField";
    // Frames and plain windows are missing here on purpose of the mapping: they are "AXWindow" too
    // but get an empty subrole.
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_ALERT:
    case ATSPI_ROLE_FILE_CHOOSER:
    case ATSPI_ROLE_COLOR_CHOOSER:
    case ATSPI_ROLE_FONT_CHOOSER:
      return "AXDialog";
    case ATSPI_ROLE_TOGGLE_BUTTON:
      return "AXToggle";
    case ATSPI_ROLE_PAGE_TAB:
      return "AXTabButton";
    default:
      return {};
  }
}

std::string axActionName(std::string_view name, std::string_view axRoleName) {
  const std::string lowered = lowercase(name);
  // The two special meanings of "activate" have to be tested before the general list below, which
  // would turn both into "AXPress". For example, "Activate" becomes "AXConfirm" on "AXTextField"
  // but stays "Activate" on "AXRow".
  if (lowered == "activate" && (axRoleName == "AXTextField" || axRoleName == "AXTextArea")) {
    return "AXConfirm";
  }
  // A row's "activate" opens it (GTK's row-activated, as a double click or Return would); a
  // click only selects it, so it is not the row's press.
  if (lowered == "activate" && (axRoleName == "AXRow" || axRoleName == "AXCell")) {
    return std::string(name);
  }
  // Several names give one result, so an element that offers both "click" and "toggle" has two
  // actions called "AXPress".
  if (lowered == "click" || lowered == "press" || lowered == "activate" || lowered == "toggle" ||
      lowered == "jump") {
    return "AXPress";
  }
  if (lowered == "showmenu" || lowered == "show menu") {
    // Qt's menu bar items offer only this: pressing one opens its menu, as a press does on
    // other platforms' menu bar items.
    return axRoleName == "AXMenuBarItem" || axRoleName == "AXMenuItem" ? "AXPress" : "AXShowMenu";
  }
  // The original spelling is returned, not the lowercase copy used for comparing.
  return std::string(name);
}

}  // namespace platform::atspi
