// Debian's applications of each toolkit that the desktop tests and benchmarks drive: a GTK 4
// calculator and the editors of GTK 3 and Qt 5, each editor opened on a long document.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace helper_test {

struct ToolkitApp {
  const char* toolkit;
  const char* bundleId;
  std::vector<std::string> argv;        // "{doc}" stands for the document it opens
  std::vector<std::string> waylandEnv;  // what puts it natively on Wayland, with accessibility
};

inline const std::vector<ToolkitApp>& toolkitApps() {
  static const std::vector<ToolkitApp> all = {
      {"GTK 4", "org.gnome.Calculator", {"gnome-calculator"}, {"GDK_BACKEND=wayland"}},
      {"GTK 3", "org.xfce.mousepad", {"mousepad", "{doc}"}, {"GDK_BACKEND=wayland"}},
      {"Qt 5",
       "featherpad",
       {"featherpad", "{doc}"},
       {"QT_QPA_PLATFORM=wayland", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}},
  };
  return all;
}

// Writes a 300-line document ("line one", "line 2" ... "line 300") at `path`.
inline void writeLongDocument(const std::filesystem::path& path) {
  std::ofstream document(path);
  document << "line one\n";
  for (int line = 2; line <= 300; ++line) document << "line " << line << "\n";
}

// The app's command line opening `document`.
inline std::vector<std::string> commandOpening(const ToolkitApp& app,
                                               const std::filesystem::path& document) {
  auto argv = app.argv;
  for (auto& word : argv) {
    if (word == "{doc}") word = document.string();
  }
  return argv;
}

}  // namespace helper_test
