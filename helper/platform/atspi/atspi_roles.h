// The translation of AT-SPI roles and action names into the helper's role and action names.
#pragma once

#ifndef VELTO_PLATFORM_ATSPI
#error "only the AT-SPI backend (helper_platform_atspi) includes helper/platform/atspi"
#endif

#include <atspi/atspi.h>

#include <string>
#include <string_view>

namespace platform::atspi {

// What the role of some elements depends on besides their own AT-SPI role.
struct RoleContext {
  AtspiRole parent = ATSPI_ROLE_INVALID;  // read for menus and menu items
  bool multiLine = false;                 // read for text and entries
  bool editable = false;                  // read for combo boxes: text can be typed in
};

// Whether the role of `role` depends on its parent's role.
bool roleDependsOnParent(AtspiRole role);

// A menu that the toolkit lists as an item of a menu bar or menu, its own items as its children
// (GTK does so). Its element gets one child, a menu holding those items.
bool isMenuWithItems(AtspiRole role, AtspiRole parent);

// "AXButton", "AXTextField"…; "AXUnknown" for roles without a counterpart.
std::string_view axRole(AtspiRole role, const RoleContext& context);

// "AXSecureTextField", "AXDialog"…; empty when the role has none.
std::string_view axSubrole(AtspiRole role);

// Text and entries: their multi-line state makes them "AXTextArea"; a combo box with one of them
// as a child takes typed text.
bool isTextEntryRole(AtspiRole role);

// Whether elements of `role` have a check mark as their "AXValue".
bool isCheckable(AtspiRole role);
// That check mark: 2 when mixed (indeterminate), 1 when checked (a toggle button also when
// pressed), else 0.
double checkMark(AtspiRole role, bool indeterminate, bool checked, bool pressed);
// A scroll bar's "AXValue": its current value as a share of its range, from 0 to 1 (0 for an
// empty range).
double shareOfRange(double minimum, double maximum, double current);

// Whether elements of `role` are windows ("AXWindow").
bool isWindowRole(AtspiRole role);

// The helper's name of the AT-SPI action `name` of an element whose role is `axRoleName`:
// "click", "press", "activate", "toggle" and "jump" are "AXPress" ("activate" is "AXConfirm" on
// text fields, where it means the Return key, and stays "activate" on rows and cells, where it
// opens the row); "showmenu" and "show menu" are "AXShowMenu"; every other name stays as it is.
std::string axActionName(std::string_view name, std::string_view axRoleName);

}  // namespace platform::atspi
