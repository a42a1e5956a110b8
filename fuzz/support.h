#pragma once
// What the fuzz targets share: reporting a broken property, and a scratch folder.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::fuzz {

// Stops the run as a crash would, so libFuzzer keeps the input that broke the property.
[[noreturn]] inline void Fail(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "%.*s\n%.*s\n", int(what.size()), what.data(), int(detail.size()),
               detail.data());
  std::abort();
}

// A temporary folder of this process, made on first use and removed at its end; the target
// empties it as it needs. It lies in memory where it can (/dev/shm): the writers sync every
// file, and a disk busy with other work can make that take longer than the hang limit.
inline const std::filesystem::path& Scratch() {
  struct Folder {
    std::filesystem::path path;
    Folder() {
      std::error_code ec;
      bool shm = std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0;
      std::filesystem::path top =
          shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
      std::string tmpl = (top / "corvane-fuzz-XXXXXX").string();
      if (!mkdtemp(tmpl.data())) Fail("no temporary folder");
      path = tmpl;
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Folder folder;
  return folder.path;
}

}  // namespace corvane::fuzz
