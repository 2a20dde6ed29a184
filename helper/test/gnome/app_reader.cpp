#include "helper/test/gnome/app_reader.h"

#include <atspi/atspi.h>

#include <functional>
#include <memory>

namespace helper_test {
namespace {

struct Unref {
  void operator()(gpointer o) const { g_object_unref(o); }
};
using Accessible = std::unique_ptr<AtspiAccessible, Unref>;

Accessible application(pid_t pid) {
  static const bool initialised = atspi_init() >= 0;
  if (!initialised) return nullptr;
  Accessible desktop(atspi_get_desktop(0));
  const gint count = atspi_accessible_get_child_count(desktop.get(), nullptr);
  for (gint i = 0; i < count; ++i) {
    Accessible app(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
    if (app && atspi_accessible_get_process_id(app.get(), nullptr) == static_cast<guint>(pid)) {
      return app;
    }
  }
  return nullptr;
}

// The first element below `root`, depth first, that `match` accepts; at most 3000 visited.
Accessible find(AtspiAccessible* root, const std::function<bool(AtspiAccessible*)>& match,
                int& budget) {
  if (--budget < 0) return nullptr;
  if (match(root)) return Accessible(static_cast<AtspiAccessible*>(g_object_ref(root)));
  const gint count = atspi_accessible_get_child_count(root, nullptr);
  for (gint i = 0; i < count && budget >= 0; ++i) {
    Accessible child(atspi_accessible_get_child_at_index(root, i, nullptr));
    if (!child) continue;
    if (auto found = find(child.get(), match, budget)) return found;
  }
  return nullptr;
}

Accessible findIn(pid_t pid, const std::function<bool(AtspiAccessible*)>& match) {
  auto app = application(pid);
  if (!app) return nullptr;
  int budget = 3000;
  return find(app.get(), match, budget);
}

std::string nameOf(AtspiAccessible* object) {
  gchar* name = atspi_accessible_get_name(object, nullptr);
  std::string text = name ? name : "";
  g_free(name);
  return text;
}

Accessible textElement(pid_t pid) {
  return findIn(pid, [](AtspiAccessible* object) {
    const auto role = atspi_accessible_get_role(object, nullptr);
    return (role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_ENTRY) && ATSPI_IS_TEXT(object);
  });
}

}  // namespace

std::optional<std::string> shownText(pid_t pid) {
  auto text = textElement(pid);
  if (!text) return std::nullopt;
  AtspiText* iface = atspi_accessible_get_text_iface(text.get());
  const gint length = atspi_text_get_character_count(iface, nullptr);
  gchar* value = atspi_text_get_text(iface, 0, length, nullptr);
  std::string result = value ? value : "";
  g_free(value);
  g_object_unref(iface);
  return result;
}

std::string selectedText(pid_t pid) {
  auto text = textElement(pid);
  if (!text) return "";
  AtspiText* iface = atspi_accessible_get_text_iface(text.get());
  std::string result;
  if (atspi_text_get_n_selections(iface, nullptr) > 0) {
    AtspiRange* range = atspi_text_get_selection(iface, 0, nullptr);
    if (range) {
      gchar* value = atspi_text_get_text(iface, range->start_offset, range->end_offset, nullptr);
      result = value ? value : "";
      g_free(value);
      g_free(range);
    }
  }
  g_object_unref(iface);
  return result;
}

std::optional<platform::Rect> buttonExtents(pid_t pid, const std::string& name) {
  auto button = findIn(pid, [&](AtspiAccessible* object) {
    // GTK 4's calculator names its buttons with their label twice ("7 7").
    const auto shown = nameOf(object);
    return atspi_accessible_get_role(object, nullptr) == ATSPI_ROLE_PUSH_BUTTON &&
           (shown == name || shown == name + " " + name);
  });
  if (!button) return std::nullopt;
  AtspiComponent* component = atspi_accessible_get_component_iface(button.get());
  if (!component) return std::nullopt;
  AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
  g_object_unref(component);
  if (!r) return std::nullopt;
  platform::Rect rect{double(r->x), double(r->y), double(r->width), double(r->height)};
  g_free(r);
  return rect;
}

bool setShownText(pid_t pid, const std::string& text) {
  auto element = textElement(pid);
  if (!element) return false;
  AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(element.get());
  if (!editable) return false;
  const bool set = atspi_editable_text_set_text_contents(editable, text.c_str(), nullptr);
  g_object_unref(editable);
  return set;
}

std::optional<double> verticalScrollValue(pid_t pid) {
  auto bar = findIn(pid, [](AtspiAccessible* object) {
    if (atspi_accessible_get_role(object, nullptr) != ATSPI_ROLE_SCROLL_BAR) return false;
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    const bool vertical = states && atspi_state_set_contains(states, ATSPI_STATE_VERTICAL);
    if (states) g_object_unref(states);
    return vertical && ATSPI_IS_VALUE(object);
  });
  if (!bar) return std::nullopt;
  AtspiValue* value = atspi_accessible_get_value_iface(bar.get());
  const double current = atspi_value_get_current_value(value, nullptr);
  g_object_unref(value);
  return current;
}

}  // namespace helper_test
