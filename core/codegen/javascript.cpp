// JavaScript programs: fetch and Node.js axios, both as ES modules (top-level await).

#include "core/base/text.h"
#include "core/codegen/internal.h"

namespace corvane::codegen {
namespace {

// Adds a property to the object literal that fetch and axios have open, hence the two blanks and
// the trailing comma. Names are quoted because one like X-Trace is no valid bare key.
void headerBlock(std::vector<std::string>& l, const HeaderRows& headers) {
  if (headers.empty()) return;
  l.push_back("  headers: {");
  for (const auto& [name, value] : headers) l.push_back("    " + jsStr(name) + ": " + jsStr(value) + ",");
  l.push_back("  },");
}

}  // namespace

std::string fetch(const Input& in) {
  std::vector<std::string> l = {"const response = await fetch(" + jsStr(in.url) + ", {",
                                "  method: " + jsStr(in.method) + ","};
  headerBlock(l, in.headers);
  if (!in.body.empty()) {
    // A JSON body becomes a readable object literal that the program serialises when it runs. The
    // prefix puts its closing bracket level with the body key.
    if (isJSON(in.headers, in.body)) {
      l.push_back("  body: JSON.stringify(" + indentJSON(in.body, "  ") + "),");
    } else {
      l.push_back("  body: " + jsStr(in.body) + ",");
    }
  }
  l.push_back("});");
  l.push_back("");
  l.push_back("console.log(response.status, await response.text());");
  return joinLines(l);
}

std::string axios(const Input& in) {
  std::vector<std::string> l = {"import axios from \"axios\";", "", "const response = await axios({",
                                "  method: " + jsStr(base::ToLower(in.method)) + ",",
                                "  url: " + jsStr(in.url) + ","};
  headerBlock(l, in.headers);
  if (!in.body.empty()) {
    // No JSON.stringify here: axios serialises an object itself, and isJSON has made sure that the
    // headers name a JSON content type.
    l.push_back("  data: " + (isJSON(in.headers, in.body) ? indentJSON(in.body, "  ") : jsStr(in.body)) + ",");
  }
  l.push_back("});");
  l.push_back("");
  l.push_back("console.log(response.status, response.data);");
  return joinLines(l);
}

}  // namespace corvane::codegen
