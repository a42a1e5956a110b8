#pragma once
// A change to one collection file in collection terms, and a suggested commit message.
// Pure functions: they read no file and keep no state. Phrases come out in the current language.

#include <string>
#include <string_view>
#include <vector>

namespace corvane::semdiff {

struct Change {
  std::string kind;  // added, removed, changed
  std::string text;
};

struct File {
  std::string kind;    // request, folder, collection, environment, scenario, other
  std::string title;
  std::string status;  // added, removed, changed
  std::vector<Change> changes;
};

// path is relative to the collection folder; an empty content means that version is absent.
File Describe(std::string_view path, std::string_view oldContent, std::string_view newContent);

// The suggested commit message; empty when nothing is worth one.
std::string Message(const std::vector<File>& files);

std::string ToJSON(const File& f, int indent = 2);

}  // namespace corvane::semdiff
