// "ax_summary" of Debian's GTK 4, GTK 3 and Qt 5 applications through the built helper (one
// process per call, as a client runs it), on the X11 desktop of the tests (Xvfb, openbox, the
// session and AT-SPI buses) or on a headless GNOME Shell on Wayland:
//   helper_toolkit_ax_bench x11|gnome [runs]
// Prints the median and the fastest wall time of a call and the number of elements per window.
#include <algorithm>
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "helper/test/desktop/desktop_session.h"
#include "helper/test/gnome/gnome_session.h"
#include "helper/test/helper_process.h"
#include "helper/test/support/toolkit_apps.h"

namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

std::size_t elementsIn(const std::vector<std::string>& env, const char* bundleId) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto ran = helper_test::runHelper(env, "ax_summary", {{"bundleId", bundleId}});
    boost::system::error_code error;
    auto value = json::parse(ran.out, error);
    if (!error && value.is_object() && value.as_object().if_contains("result")) {
      const auto count = value.at("result").at("elements").as_array().size();
      if (count > 3) return count;
    }
    std::this_thread::sleep_for(200ms);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "";
  const int runs = argc > 2 ? std::atoi(argv[2]) : 10;
  if ((kind != "x11" && kind != "gnome") || runs < 1) {
    std::fprintf(stderr, "usage: %s x11|gnome [runs]\n", argv[0]);
    return 2;
  }
  std::string whyNot;
  std::unique_ptr<helper_test::DesktopSession> x11;
  std::unique_ptr<helper_test::GnomeSession> gnome;
  std::filesystem::path folder;
  std::vector<std::string> env;
  if (kind == "x11") {
    x11 = helper_test::DesktopSession::start(whyNot);
    if (x11) folder = x11->folder(), env = x11->environment();
  } else {
    gnome = helper_test::GnomeSession::start(whyNot);
    if (gnome) folder = gnome->folder(), env = gnome->environment();
  }
  if (!x11 && !gnome) {
    std::fprintf(stderr, "no session: %s\n", whyNot.c_str());
    return 1;
  }
  const auto document = folder / "document.txt";
  helper_test::writeLongDocument(document);
  std::printf("| desktop | window | elements | median ms | fastest ms |\n|---|---|---|---|---|\n");
  for (const auto& app : helper_test::toolkitApps()) {
    std::vector<std::string> command = {"env", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
                                        "GTK_A11Y=atspi"};
    if (gnome) command.insert(command.end(), {"GDK_BACKEND=wayland", "QT_QPA_PLATFORM=wayland"});
    const auto opening = helper_test::commandOpening(app, document);
    command.insert(command.end(), opening.begin(), opening.end());
    if (x11) {
      x11->launch(command, app.bundleId);
    } else {
      gnome->launchApp(command, app.bundleId);
    }
    const auto elements = elementsIn(env, app.bundleId);
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
      const auto start = std::chrono::steady_clock::now();
      helper_test::runHelper(env, "ax_summary", {{"bundleId", app.bundleId}});
      ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("| %s | %s %s | %zu | %.0f | %.0f |\n", kind.c_str(), app.toolkit,
                app.argv.front().c_str(), elements, ms[ms.size() / 2], ms.front());
  }
  return 0;
}
