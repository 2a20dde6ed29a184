// A read-only file tree compiled into the executable: files by their "/"-separated paths, with
// the folders those paths imply.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skillinstall {

struct EmbeddedFile {
  std::string_view path;  // for example "skill/references/operations.md"
  std::string_view data;
};

class EmbeddedTree {
 public:
  struct Entry {
    std::string path;
    bool isDir = false;
  };

  explicit EmbeddedTree(const std::vector<EmbeddedFile>& files);

  // Every entry from root down: parents before children, siblings in lexical order. Nothing when
  // root is neither a folder nor a file of the tree.
  std::optional<std::vector<Entry>> walk(std::string_view root) const;

  // The bytes of a file; nothing for a folder or a missing path.
  std::optional<std::string_view> read(std::string_view path) const;

 private:
  std::map<std::string, std::string_view, std::less<>> files_;
  std::vector<std::string> dirs_;
};

// The skill documents below the root folder "skill", generated at build time from daemon/skill.
const EmbeddedTree& embeddedSkill();

}  // namespace skillinstall
