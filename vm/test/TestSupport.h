// Shared by the library's tests: a temporary folder and the options document of a small machine
// whose files live in it.
#pragma once

#include <boost/json.hpp>
#include <string>

namespace guestvm_test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// All ten keys: a 1 MiB root image (created), the other files named but not created, 1 processor,
// 1 GiB, no shares, no console logs.
boost::json::object machineOptions(const TempDir& dir);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);

}  // namespace guestvm_test
