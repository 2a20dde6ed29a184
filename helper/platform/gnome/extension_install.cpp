/*
 * Installs the shell extension by writing its built-in files below the data home and then editing
 * GNOME Shell's settings; the installed check compares both with what this build would write.
 * Installing and checking share the folder path and a settings lookup that throws when the schema
 * is missing. The files come before the settings, so a failed write leaves the extension's enabled
 * state as it was.
 */
#include "helper/platform/gnome/extension_install.h"

#include <gio/gio.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "helper/platform/gnome/extension_files.h"
#include "helper/platform/service_error.h"
#include "helper/platform/user_folders.h"

namespace platform::gnome {
namespace {

namespace fs = std::filesystem;

constexpr const char* kShellSchema = "org.gnome.shell";
constexpr const char* kEnabledKey = "enabled-extensions";
constexpr const char* kDisableAllKey = "disable-user-extensions";

struct SettingsUnref {
  void operator()(GSettings* s) const { g_object_unref(s); }
};
using Settings = std::unique_ptr<GSettings, SettingsUnref>;

// GSettings aborts the process for a schema it does not know: look it up first.
Settings shellSettings() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      source ? g_settings_schema_source_lookup(source, kShellSchema, TRUE) : nullptr;
  if (!schema) throw ServiceError("GNOME Shell's settings (org.gnome.shell) are not installed");
  // Only the schema's presence matters here; g_settings_new finds it again by name, so this
  // reference can go at once.
  g_settings_schema_unref(schema);
  return Settings(g_settings_new(kShellSchema));
}

std::vector<std::string> enabledExtensions(GSettings* settings) {
  gchar** values = g_settings_get_strv(settings, kEnabledKey);
  std::vector<std::string> uuids;
  // The array ends with a null pointer. Its strings are copied, so it can be freed before
  // returning.
  for (gchar** v = values; *v; ++v) uuids.emplace_back(*v);
  g_strfreev(values);
  return uuids;
}

bool enabledIn(const std::vector<std::string>& uuids) {
  for (const auto& uuid : uuids) {
    if (uuid == kShellExtensionUuid) return true;
  }
  return false;
}

// A file that cannot be opened reads as empty text, which the installed check sees as a mismatch
// with non-empty built-in contents.
std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

fs::path userDataHome() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative path is ignored like an unset one, as the XDG base directory specification asks.
  if (data && *data == '/') return data;
  return fs::path(userHomeDirectory()) / ".local/share";
}

fs::path shellExtensionFolder(const fs::path& dataHome) {
  return dataHome / "gnome-shell/extensions" / std::string(kShellExtensionUuid);
}

bool shellExtensionInstalled(const fs::path& dataHome) {
  const auto folder = shellExtensionFolder(dataHome);
  for (const auto& file : shellExtensionFiles()) {
    // The comparison is byte for byte, so files left by a build with different contents count as
    // not installed.
    if (fileText(folder / file.name) != file.contents) return false;
  }
  auto settings = shellSettings();
  // Both keys count: while disable-user-extensions is true, being in the enabled list loads
  // nothing.
  return enabledIn(enabledExtensions(settings.get())) &&
         !g_settings_get_boolean(settings.get(), kDisableAllKey);
}

void installShellExtension(const fs::path& dataHome) {
  // Opened first, so that a missing schema throws before a folder or file is created.
  auto settings = shellSettings();
  const auto folder = shellExtensionFolder(dataHome);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw ServiceError("cannot create " + folder.string() + ": " + error.message());
  for (const auto& file : shellExtensionFiles()) {
    std::ofstream out(folder / file.name, std::ios::binary | std::ios::trunc);
    out << file.contents;
    // Closing flushes the buffered output, so a full disk shows up in the check that follows.
    out.close();
    if (!out) throw ServiceError("cannot write " + (folder / file.name).string());
  }

  auto uuids = enabledExtensions(settings.get());
  // Installing again adds no second uuid.
  if (!enabledIn(uuids)) {
    uuids.emplace_back(kShellExtensionUuid);
    std::vector<const gchar*> values;
    // The pointers borrow from uuids, which must not change until the settings call has returned.
    for (const auto& uuid : uuids) values.push_back(uuid.c_str());
    values.push_back(nullptr);
    if (!g_settings_set_strv(settings.get(), kEnabledKey, values.data())) {
      throw ServiceError("cannot enable the GNOME Shell extension: its settings are read-only");
    }
  }
  if (g_settings_get_boolean(settings.get(), kDisableAllKey) &&
      !g_settings_set_boolean(settings.get(), kDisableAllKey, FALSE)) {
    throw ServiceError("cannot allow user extensions in GNOME Shell: its settings are read-only");
  }
  // GSettings writes asynchronously; waiting here keeps a process that exits soon afterwards from
  // losing the changes.
  g_settings_sync();
}

}  // namespace platform::gnome
