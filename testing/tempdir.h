#pragma once
// A temporary folder removed with everything in it when the object goes away.

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // Writes a file below the folder (parents created) and returns its full path.
  std::filesystem::path Write(std::string_view rel, std::string_view content) const;
  std::string Read(std::string_view rel) const;

 private:
  std::filesystem::path path_;
};

// The shared public test data folder, or empty when it is not there.
std::filesystem::path TestdataDir();

}  // namespace corvane::testing
