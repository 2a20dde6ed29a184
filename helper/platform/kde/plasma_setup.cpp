#include "helper/platform/kde/plasma_setup.h"

#include <glib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "helper/platform/service_error.h"

namespace platform::kde {
namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::filesystem::path helperDesktopFilePath() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base;
  if (dataHome && *dataHome == '/') {
    base = dataHome;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home)
      throw ServiceError("HOME is not set: no place for the helper's desktop file");
    base = std::filesystem::path(home) / ".local" / "share";
  }
  return base / "applications" / kHelperDesktopFile;
}

std::string helperDesktopFileText(const std::string& executable) {
  // KWin compares Exec, as written, with the caller's canonical executable path: the path goes in
  // unquoted, as it is.
  if (executable.find_first_of("\r\n") != std::string::npos) {
    throw ServiceError("the helper's path holds a line break, which a desktop file cannot hold");
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Velto desktop helper\n"
         "Comment=Lets the Velto desktop helper capture windows and send input in Plasma\n"
         "Exec=" +
         executable +
         "\n"
         "NoDisplay=true\n"
         "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n"
         "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n";
}

namespace {

std::string currentText() {
  std::error_code error;
  const auto executable = std::filesystem::canonical("/proc/self/exe", error);
  if (error) throw ServiceError("cannot tell the helper's own executable: " + error.message());
  return helperDesktopFileText(executable.string());
}

}  // namespace

bool helperDesktopFileCurrent() {
  return readFile(helperDesktopFilePath()) == currentText();
}

void installHelperDesktopFile() {
  std::error_code error;
  const auto path = helperDesktopFilePath();
  const std::string text = currentText();
  if (readFile(path) != text) {
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::trunc);
    out << text;
    if (!out.flush()) throw ServiceError("cannot write " + path.string());
  }
  // The cache is what KWin reads; standard output carries the helper's replies, so the tool's
  // chatter goes nowhere.
  gchar* argv[] = {const_cast<gchar*>("kbuildsycoca5"), nullptr};
  GError* failure = nullptr;
  if (!g_spawn_sync(nullptr, argv, nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                             G_SPAWN_STDERR_TO_DEV_NULL),
                    nullptr, nullptr, nullptr, nullptr, nullptr, &failure)) {
    std::string message = failure->message;
    g_error_free(failure);
    throw ServiceError("cannot rebuild the desktop-file cache (kbuildsycoca5): " + message);
  }
}

}  // namespace platform::kde
