#pragma once
// Files built into the program (embed.cmake writes their tables at build time; the bytes come
// from .incbin directives, so large files cost nothing to compile).

#include <string_view>
#include <vector>

namespace corvane::desktop {

struct EmbeddedFile {
  std::string_view Path;  // slash-separated, relative
  bool Dir = false;
  std::string_view Data;  // empty for a folder
};

// The demo collection: "demo" itself, then its folders and files in path order.
const std::vector<EmbeddedFile>& DemoFiles();
// The built web interface: index.html, assets/..., in path order.
const std::vector<EmbeddedFile>& InterfaceFiles();

}  // namespace corvane::desktop
