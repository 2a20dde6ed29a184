/*
 * Turns the .desktop files of the XDG data folders into entries and turns an entry's Exec line
 * into an argument vector. Folders are walked in order of precedence, each file is parsed line by
 * line, and the first file to claim an id shadows later ones. The resulting list is kept in a
 * cache behind a mutex, and callers get copies of it. Escapes of the file format are undone while
 * parsing and Exec quoting afterwards; field codes come last, so expanded text is never split
 * again.
 */
#include "helper/platform/x11/desktop_entries.h"

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>

namespace x11 {
namespace {

// The order is the precedence, because `scan` keeps the first file of an id. A variable set to an
// empty string counts as unset; with neither XDG_DATA_HOME nor HOME there is no per-user folder.
std::vector<std::string> dataFolders() {
  std::vector<std::string> folders;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (dataHome && *dataHome) {
    folders.emplace_back(dataHome);
  } else if (home && *home) {
    folders.push_back(std::string(home) + "/.local/share");
  }
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string list = (dirs && *dirs) ? dirs : "/usr/local/share:/usr/share";
  for (std::size_t start = 0; start <= list.size();) {
    // Clamping a failed find to the size lets the last item take the same path as the others.
    // "a::b" yields "a" and "b": the empty piece at 2 is skipped, and the start then moves to 3
    // and to 5, past the size of 4.
    auto end = std::min(list.find(':', start), list.size());
    if (end > start) folders.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

// A string value with its escapes (\s \n \t \r \\) undone.
std::string unescapeValue(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end stays as it is, and this test also keeps the `++i` below within
    // range.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      // Unknown escapes keep their backslash, so \" and \$ in an Exec value reach `splitExec`
      // intact.
      default:
        out += '\\';
        out += value[i];
    }
  }
  return out;
}

// The result points into the caller's text and must not outlive it. Dropping a trailing \r lets
// files with CRLF line ends parse too.
std::string_view trimmedSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

std::optional<DesktopEntry> parseEntry(const std::string& path, std::string id) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  DesktopEntry entry;
  entry.id = std::move(id);
  entry.path = path;
  bool inMainGroup = false;
  bool sawMainGroup = false;
  for (std::string line; std::getline(in, line);) {
    auto text = trimmedSpaces(line);
    if (text.empty() || text.front() == '#') continue;
    if (text.front() == '[') {
      // Any other group header switches reading off, so the Name or Exec of an action group cannot
      // overwrite the application's own.
      inMainGroup = text == "[Desktop Entry]";
      sawMainGroup = sawMainGroup || inMainGroup;
      continue;
    }
    if (!inMainGroup) continue;
    // Only the first "=" separates, so "Exec=env A=b app" keeps the value "env A=b app".
    auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    auto key = trimmedSpaces(text.substr(0, equals));
    // Trimming comes before unescaping, so a space written as \s at either end survives.
    auto value = unescapeValue(trimmedSpaces(text.substr(equals + 1)));
    if (key == "Type")
      entry.type = value;
    else if (key == "Name")
      entry.name = value;
    else if (key == "Exec")
      entry.exec = value;
    else if (key == "Icon")
      entry.icon = value;
    else if (key == "StartupWMClass")
      entry.startupWMClass = value;
    else if (key == "NoDisplay")
      entry.noDisplay = value == "true";
    else if (key == "Hidden")
      entry.hidden = value == "true";
  }
  if (!sawMainGroup) return std::nullopt;
  return entry;
}

bool isFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The entries below `folder`, ids prefixed with `prefix` ("sub-" for folder "sub").
void scan(const std::string& folder, const std::string& prefix, std::set<std::string>& seen,
          std::vector<DesktopEntry>& out) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  // Names are collected and the folder closed before descending, so recursion does not hold a
  // directory handle per level.
  std::vector<std::string> names;
  while (const dirent* item = ::readdir(dir)) {
    std::string name = item->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  for (const auto& name : names) {
    const std::string path = folder + "/" + name;
    if (isFolder(path)) {
      scan(path, prefix + name + "-", seen, out);
      continue;
    }
    constexpr std::string_view kSuffix = ".desktop";
    if (!name.ends_with(kSuffix)) continue;
    std::string id = prefix + name.substr(0, name.size() - kSuffix.size());
    // The id is claimed before parsing, so a file that yields no entry still shadows later files
    // of the same id.
    if (!seen.insert(id).second) continue;
    if (auto entry = parseEntry(path, std::move(id))) out.push_back(std::move(*entry));
  }
}

// The Exec line split into arguments: unquoted spaces separate them; inside double quotes a
// backslash escapes ", `, $ and \ (any other backslash stays as it is). Absent when a quote is
// left open.
std::optional<std::vector<std::string>> splitExec(std::string_view exec) {
  std::vector<std::string> args;
  std::string current;
  // Tells an empty quoted argument ("") from no argument at all, which an empty `current` alone
  // could not.
  bool inArgument = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (c == ' ' || c == '\t') {
      if (inArgument) args.push_back(std::move(current));
      current.clear();
      inArgument = false;
    } else if (c == '"') {
      inArgument = true;
      // Quotes may open mid-argument: a"b c"d becomes the single argument ab cd.
      for (++i;; ++i) {
        if (i == exec.size()) return std::nullopt;
        if (exec[i] == '"') break;
        if (exec[i] == '\\' && i + 1 < exec.size() &&
            std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
          ++i;
        }
        current += exec[i];
      }
    } else {
      inArgument = true;
      current += c;
    }
  }
  if (inArgument) args.push_back(std::move(current));
  return args;
}

}  // namespace

std::vector<DesktopEntry> desktopEntries() {
  // One command asks for many entries (every bundle of the applications folder is opened on
  // its own), so a reading serves for a short while instead of reading every file each time.
  constexpr auto kFresh = std::chrono::seconds(2);
  static std::mutex mutex;
  static std::optional<std::vector<DesktopEntry>> cached;
  static std::chrono::steady_clock::time_point readAt;
  // Held through the scan, so callers arriving meanwhile wait and then share its result.
  std::lock_guard lock(mutex);
  const auto now = std::chrono::steady_clock::now();
  if (!cached || now - readAt >= kFresh) {
    std::set<std::string> seen;
    std::vector<DesktopEntry> entries;
    for (const auto& folder : dataFolders()) scan(folder + "/applications", "", seen, entries);
    cached = std::move(entries);
    readAt = now;
  }
  return *cached;
}

std::optional<DesktopEntry> desktopEntry(std::string_view id) {
  for (auto& entry : desktopEntries()) {
    // Moving is fine here: the list is this call's own copy, not the cache.
    if (entry.id == id) return std::move(entry);
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> launchArguments(const DesktopEntry& entry) {
  auto split = splitExec(entry.exec);
  if (!split) return std::nullopt;
  std::vector<std::string> args;
  for (const auto& arg : *split) {
    // Handled for the whole argument because it becomes two arguments, or none without an icon.
    // Inside a longer argument, %i expands to nothing.
    if (arg == "%i") {
      if (!entry.icon.empty()) {
        args.emplace_back("--icon");
        args.push_back(entry.icon);
      }
      continue;
    }
    std::string expanded;
    bool dropped = false;
    for (std::size_t i = 0; i < arg.size(); ++i) {
      if (arg[i] != '%' || i + 1 == arg.size()) {
        expanded += arg[i];
        continue;
      }
      switch (arg[++i]) {
        case '%':
          expanded += '%';
          break;
        case 'c':
          expanded += entry.name;
          break;
        case 'k':
          expanded += entry.path;
          break;
        // Files and URLs to open: none are given. A code that fills an argument on its own
        // removes that argument.
        case 'f':
        case 'F':
        case 'u':
        case 'U':
          // "%U" alone is dropped, while "--file=%f" stays as "--file=".
          dropped = arg.size() == 2;
          break;
        default:
          break;  // deprecated or unknown codes expand to nothing
      }
    }
    if (!dropped) args.push_back(std::move(expanded));
  }
  // An Exec line of only "%U" ends up here, with nothing left to run.
  if (args.empty()) return std::nullopt;
  return args;
}

}  // namespace x11
