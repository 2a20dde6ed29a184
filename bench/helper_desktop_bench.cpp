// The accessibility commands of the built helper on Debian's own GTK 3 applications under
// Xvfb with openbox, a session bus and the AT-SPI bus: "ax_summary" of a small window
// (galculator) and of a list of 500 rows (zenity --list), "click" pressing a galculator button
// and "type" inserting into a zenity entry at a point. Each helper given on the command line
// (default: the one built beside this benchmark) runs in line mode; the rounds alternate
// between them so that they share the machine's conditions.
//
// Usage: helper_desktop_bench [--rounds N] [HELPER...]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "helper/ax.h"
#include "helper/platform/desktops.h"
#include "helper/test/desktop/desktop_session.h"
#include "helper/windows.h"

namespace {

namespace json = boost::json;
using Clock = std::chrono::steady_clock;

constexpr int kListRows = 500;

// One helper in line mode, in the session's environment.
class LineHelper {
 public:
  LineHelper(const std::string& program, const std::vector<std::string>& environment) {
    int in[2], out[2];
    // Close-on-exec: a second helper must not hold the first one's input open.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    std::vector<char*> env;
    for (const auto& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
      char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
      ::execve(program.c_str(), argv, env.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = ::fdopen(out[0], "r");
  }
  ~LineHelper() {
    ::close(input_);
    std::fclose(output_);
    ::waitpid(pid_, nullptr, 0);
  }
  LineHelper(const LineHelper&) = delete;
  LineHelper& operator=(const LineHelper&) = delete;

  // The reply's result; throws on a failure reply. `seconds` gets the round trip.
  json::object call(const std::string& cmd, const json::object& args, double& seconds) {
    const std::string line =
        json::serialize(json::object{{"id", 1}, {"cmd", cmd}, {"args", args}}) + "\n";
    const auto start = Clock::now();
    if (::write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      throw std::runtime_error("the helper stopped reading");
    }
    std::string reply;
    for (int c; (c = std::fgetc(output_)) != EOF && c != '\n';) reply += static_cast<char>(c);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    auto value = json::parse(reply).as_object();
    if (value.at("ok") != true) throw std::runtime_error(cmd + " failed: " + reply);
    return value.at("result").as_object();
  }

 private:
  pid_t pid_ = 0;
  int input_ = -1;
  std::FILE* output_ = nullptr;
};

struct Window {
  std::string bundleId;
  std::int64_t id = 0;
};

// The window of `bundleId` titled `title`, waited for up to 30 s.
Window waitForWindow(LineHelper& helper, const std::string& bundleId, const std::string& title) {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < deadline) {
    double seconds = 0;
    try {
      auto listed = helper.call("list_windows", {{"bundleId", bundleId}}, seconds);
      for (const auto& w : listed.at("windows").as_array()) {
        if (w.at("title") == title.c_str()) return {bundleId, w.at("window_id").as_int64()};
      }
    } catch (const std::exception&) {
      // not listed yet
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  throw std::runtime_error("no window \"" + title + "\" of " + bundleId);
}

json::object windowArgs(const Window& w) {
  return {{"bundleId", w.bundleId}, {"windowId", w.id}};
}

// The elements the summary's walk visits in `w`: every element down to its depth limit, up to
// 1,500 (the walk stops earlier only when it has kept 120, which these windows never reach).
int elementsVisited(platform::Desktop& desktop, const Window& w) {
  auto info = helper::findWindow(desktop, w.bundleId, static_cast<std::uint32_t>(w.id));
  int visited = 0;
  desktop.accessibility().readSubtree(
      helper::windowElement(desktop, info),
      {{"AXHidden"}, {}, [](const platform::ElementReading&) { return false; }}, 1500, 24,
      [&](const platform::ElementReading&) { return ++visited > 0; });
  return visited;
}

// The centre of the first kept element with `role` and `title`, in window pixels.
std::pair<std::int64_t, std::int64_t> centre(const json::object& summary, const std::string& role,
                                             const std::string& title) {
  for (const auto& e : summary.at("elements").as_array()) {
    if (e.at("role") == role.c_str() && e.at("title") == title.c_str()) {
      const auto& f = e.at("frame_px").as_array();
      return {f[0].as_int64() + f[2].as_int64() / 2, f[1].as_int64() + f[3].as_int64() / 2};
    }
  }
  throw std::runtime_error("no " + role + " \"" + title + "\" in " + json::serialize(summary));
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15;
  std::vector<std::string> helpers;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      helpers.push_back(arg);
    }
  }
  if (helpers.empty()) helpers.push_back(HELPER_PATH);

  std::string whyNot;
  auto session = helper_test::DesktopSession::start(whyNot);
  if (!session) {  // as the desktop tests do, a machine without Xvfb skips this
    std::fprintf(stderr, "skipped, no desktop: %s\n", whyNot.c_str());
    return 0;
  }
  std::vector<std::string> rows{"zenity",       "--list",      "--title=Rows",
                                "--column=Row", "--width=400", "--height=500"};
  for (int row = 1; row <= kListRows; ++row) rows.push_back("row " + std::to_string(row));
  session->launch({"galculator"}, "galculator");
  session->launch(rows, "zenity-list");
  session->launch({"zenity", "--entry", "--title=Entry", "--text=Name"}, "zenity-entry");
  // This process reads the windows' trees too, to count the elements a summary visits.
  for (const auto& entry : session->environment()) {
    const auto equals = entry.find('=');
    ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
  }

  std::vector<std::unique_ptr<LineHelper>> running;
  for (const auto& path : helpers) {
    running.push_back(std::make_unique<LineHelper>(path, session->environment()));
  }
  auto& first = *running.front();
  const Window calculator = waitForWindow(first, "galculator", "galculator");
  const Window list = waitForWindow(first, "Zenity", "Rows");
  const Window entry = waitForWindow(first, "Zenity", "Entry");
  double seconds = 0;
  const auto button =
      centre(first.call("ax_summary", windowArgs(calculator), seconds), "AXCheckBox", "1");
  const auto field =
      centre(first.call("ax_summary", windowArgs(entry), seconds), "AXTextField", "");

  struct Figures {
    std::vector<double> small, large, click, type;
    std::int64_t smallKept = 0, largeKept = 0;
  };
  std::vector<Figures> figures(running.size());
  for (int round = -1; round < rounds; ++round) {  // round -1 warms every helper up
    std::fprintf(stderr, "round %d of %d\n", round + 1, rounds);
    for (std::size_t h = 0; h < running.size(); ++h) {
      auto& helper = *running[h];
      auto& f = figures[h];
      auto small = helper.call("ax_summary", windowArgs(calculator), seconds);
      if (round >= 0) f.small.push_back(seconds);
      auto large = helper.call("ax_summary", windowArgs(list), seconds);
      if (round >= 0) f.large.push_back(seconds);
      f.smallKept = small.at("total").as_int64();
      f.largeKept = large.at("total").as_int64();
      auto click = windowArgs(calculator);
      click["x"] = button.first;
      click["y"] = button.second;
      auto clicked = helper.call("click", click, seconds);
      if (clicked.at("path") != "ax")
        throw std::runtime_error("click: " + json::serialize(clicked));
      if (round >= 0) f.click.push_back(seconds);
      auto type = windowArgs(entry);
      type["x"] = field.first;
      type["y"] = field.second;
      type["text"] = "a";
      auto typed = helper.call("type", type, seconds);
      if (typed.at("path") != "ax") throw std::runtime_error("type: " + json::serialize(typed));
      if (round >= 0) f.type.push_back(seconds);
    }
  }

  // This process's own view of the session's desktop, as the helper composes it.
  auto& desktop = *platform::makeSessionDesktop().release();
  const int smallVisited = elementsVisited(desktop, calculator);
  const int largeVisited = elementsVisited(desktop, list);
  std::printf(
      "rounds: %d (medians); galculator: %d elements visited; zenity list of %d rows: %d "
      "elements visited\n\n",
      rounds, smallVisited, kListRows, largeVisited);
  std::printf(
      "| helper | ax_summary small | per element | ax_summary large | per element | "
      "click (press) | type (insert) |\n|---|---|---|---|---|---|---|\n");
  for (std::size_t h = 0; h < running.size(); ++h) {
    const auto& f = figures[h];
    const double small = median(f.small), large = median(f.large);
    std::printf(
        "| %s | %.1f ms (%lld kept) | %.0f µs | %.1f ms (%lld kept) | %.0f µs | %.1f ms | "
        "%.1f ms |\n",
        helpers[h].c_str(), small * 1e3, static_cast<long long>(f.smallKept),
        small * 1e6 / smallVisited, large * 1e3, static_cast<long long>(f.largeKept),
        large * 1e6 / largeVisited, median(f.click) * 1e3, median(f.type) * 1e3);
  }
  running.clear();
  return 0;
}
