/*
 * Copies the embedded tree into the skill folder of each runtime found under HOME. The tree is
 * walked once, and that list is replayed for every detected folder through copyEmbedded, whose
 * first error ends the work on that folder only.
 */
#include "daemon/internal/skillinstall/install.h"

#include <sys/stat.h>

#include <cstdlib>

#include "daemon/internal/fsutil/fsutil.h"

namespace skillinstall {
namespace {

constexpr std::string_view kRoot = "skill";

// Each runtime's skill folder below the home folder, in the order they are reported.
constexpr const char* kCandidates[] = {
    ".claude/skills", "Documents/velto/skills", ".velto/skills",
    ".kimi/skills",   ".cursor/skills",         ".codex/skills",
};

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Without a '/', rfind gives npos and the whole path comes back.
std::string parentOf(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

}  // namespace

std::vector<std::string> detectSkillDirs() {
  const char* home = std::getenv("HOME");
  // With HOME unset or empty nothing is detected, so Install returns an empty list.
  if (home == nullptr || *home == '\0') return {};
  std::vector<std::string> dirs;
  for (const char* candidate : kCandidates) {
    auto dir = fsutil::join(home, candidate);
    if (exists(parentOf(dir))) dirs.push_back(std::move(dir));
  }
  return dirs;
}

std::error_code copyEmbedded(const EmbeddedTree& tree, const EmbeddedTree::Entry& entry,
                             const std::string& target) {
  // Entry paths must start with kRoot. "skill" leaves an empty rest, meaning target itself;
  // "skill/a/b.md" leaves "/a/b.md", whose leading slash is dropped before joining.
  const std::string_view relative = std::string_view(entry.path).substr(kRoot.size());
  const std::string dest = relative.empty() ? target : fsutil::join(target, relative.substr(1));
  if (entry.isDir) return fsutil::makeDirs(dest, 0755);
  const auto data = tree.read(entry.path);
  if (!data) return std::make_error_code(std::errc::no_such_file_or_directory);
  if (auto ec = fsutil::makeDirs(parentOf(dest), 0755)) return ec;
  return fsutil::writeFile(dest, *data, 0644);
}

std::vector<std::string> Install(const EmbeddedTree& tree) {
  std::vector<std::string> installed;
  const auto entries = tree.walk(kRoot);
  if (!entries) return installed;
  for (const auto& dir : detectSkillDirs()) {
    const auto target = fsutil::join(dir, kSkillName);
    bool complete = true;
    for (const auto& entry : *entries) {
      // A set error code converts to true. Entries copied before it stay on disk, but the folder
      // is not reported.
      if (copyEmbedded(tree, entry, target)) {
        complete = false;
        break;
      }
    }
    if (complete) installed.push_back(target);
  }
  return installed;
}

}  // namespace skillinstall
