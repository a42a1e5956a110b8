#pragma once
// The builders of the ten languages and the quoting helpers they share.

#include <string>
#include <string_view>
#include <vector>

#include "core/codegen/codegen.h"

namespace corvane::codegen {

// What every builder reads; headers are sorted by name.
struct Input {
  std::string_view method;
  std::string_view url;
  const HeaderRows& headers;
  std::string_view body;
  const std::vector<Field>& fields;
  std::string_view bodyFile;
  std::string_view note;
};

std::string curl(const Input& in);
std::string httpie(const Input& in);
std::string powershell(const Input& in);
std::string fetch(const Input& in);
std::string axios(const Input& in);
std::string python(const Input& in);
std::string goSnippet(const Input& in);
std::string csharp(const Input& in);
std::string java(const Input& in);
std::string php(const Input& in);

// The lines joined with line feeds, no line feed at the end.
std::string joinLines(const std::vector<std::string>& lines);

// The value of the first header named name (without regard to case); empty when none.
std::string header(const HeaderRows& headers, std::string_view name);
// The content type names JSON and the body is JSON.
bool isJSON(const HeaderRows& headers, std::string_view body);

// Literals of the target languages.
std::string sq(std::string_view s);      // shell single quotes
std::string psStr(std::string_view s);   // PowerShell single quotes
std::string phpStr(std::string_view s);  // PHP single quotes
std::string csStr(std::string_view s);   // C# verbatim string
std::string dq(std::string_view s);      // double quotes with backslash escapes
std::string jsStr(std::string_view s);   // a JSON string
std::string pyStr(std::string_view s);   // a JSON string, or a triple-quoted one across lines

// The body re-read as JSON and written with two blanks per level, keys sorted, every line
// after the first starting with prefix; Python's True, False and None when python is set.
// The body unchanged when it cannot be read as JSON values.
std::string indentJSON(std::string_view body, std::string_view prefix, bool python = false);

}  // namespace corvane::codegen
