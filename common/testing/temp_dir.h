// A private folder for one test (a home, an install folder, a desktop session's files), removed
// with everything in it by the destructor.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

class TempDir {
 public:
  // Creates `parent`/`prefix`-XXXXXX, readable by us alone; throws when it cannot.
  explicit TempDir(std::string_view prefix = "velto-test",
                   const std::filesystem::path& parent = std::filesystem::temp_directory_path());
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // The path of `name` inside the folder, as text for C interfaces and JSON documents.
  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace testing_support
