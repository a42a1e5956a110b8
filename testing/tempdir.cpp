/*
 * Gives tests a uniquely named scratch folder that lives as long as its object, with helpers to
 * write and read files in it, and finds the shared test data folder.
 */
#include "testing/tempdir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace corvane::testing {

TempDir::TempDir() {
  auto base = std::filesystem::temp_directory_path() / "corvane-test-XXXXXX";
  std::string tmpl = base.string();
  // mkdtemp replaces the X's in place, so it needs a writable buffer, which then holds the real
  // path.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(std::string_view rel, std::string_view content) const {
  auto p = path_ / std::filesystem::path(rel);
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(content.data(), std::streamsize(content.size()));
  return p;
}

std::string TempDir::Read(std::string_view rel) const {
  std::ifstream f(path_ / std::filesystem::path(rel), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::filesystem::path TestdataDir() {
  const char* env = std::getenv("CORVANE_TESTDATA");
  // A variable set to an empty string counts as unset.
  std::filesystem::path p = env && *env ? env : "../shared/testdata";
  std::error_code ec;
  if (std::filesystem::is_directory(p, ec)) return p;
  return {};
}

}  // namespace corvane::testing
