/*
 * Builds an in-memory tree from a flat list of files, deriving the folders from the paths. A walk
 * filters folders and files separately, then one sort merges them so that a copier meets each
 * folder before its contents.
 */
#include "daemon/internal/skillinstall/embedded_tree.h"

#include <algorithm>
#include <set>

namespace skillinstall {
namespace {

// Orders paths folder by folder ("a/b" before "a-c"), which puts every folder right before its
// contents.
bool componentLess(std::string_view a, std::string_view b) {
  // '/' ranks below every other byte. In plain byte order '-' comes before '/', so "a-c" would
  // land between "a" and "a/b".
  const auto key = [](char c) { return c == '/' ? '\0' : c; };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) {
    return static_cast<unsigned char>(key(x)) < static_cast<unsigned char>(key(y));
  });
}

// The '/' check keeps root "skill" from matching "skills/x".
bool isBelow(std::string_view path, std::string_view root) {
  return path == root ||
         (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/');
}

}  // namespace

EmbeddedTree::EmbeddedTree(const std::vector<EmbeddedFile>& files) {
  std::set<std::string> dirs;
  for (const auto& file : files) {
    // Only the view of the data is stored, so the bytes must outlive the tree.
    files_.emplace(std::string(file.path), file.data);
    // "a/b/c.md" yields "a" and "a/b"; the set drops repeats from other files.
    for (size_t slash = file.path.find('/'); slash != std::string_view::npos;
         slash = file.path.find('/', slash + 1)) {
      dirs.emplace(file.path.substr(0, slash));
    }
  }
  dirs_.assign(dirs.begin(), dirs.end());
}

std::optional<std::vector<EmbeddedTree::Entry>> EmbeddedTree::walk(std::string_view root) const {
  std::vector<Entry> entries;
  for (const auto& dir : dirs_) {
    if (isBelow(dir, root)) entries.push_back({dir, true});
  }
  for (const auto& [path, data] : files_) {
    if (isBelow(path, root)) entries.push_back({path, false});
  }
  if (entries.empty()) return std::nullopt;
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return componentLess(a.path, b.path); });
  return entries;
}

std::optional<std::string_view> EmbeddedTree::read(std::string_view path) const {
  const auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

}  // namespace skillinstall
