// Python with requests.

#include <algorithm>

#include "core/codegen/internal.h"

namespace corvane::codegen {

std::string python(const Input& in) {
  std::vector<std::string> l = {"import requests", "", "url = " + pyStr(in.url)};
  std::string args = "url";
  if (!in.headers.empty()) {
    l.push_back("headers = {");
    for (const auto& [name, value] : in.headers) l.push_back("    " + jsStr(name) + ": " + jsStr(value) + ",");
    l.push_back("}");
    args += ", headers=headers";
  }
  if (!in.fields.empty()) {
    l.push_back("data = {");
    for (const auto& f : in.fields) {
      if (!f.File) l.push_back("    " + jsStr(f.Name) + ": " + jsStr(f.Value) + ",");
    }
    l.push_back("}");
    l.push_back("files = {");
    for (const auto& f : in.fields) {
      if (f.File) l.push_back("    " + jsStr(f.Name) + ": open(" + pyStr(f.Value) + ", \"rb\"),");
    }
    l.push_back("}");
    args += ", data=data, files=files";
  }
  if (!in.bodyFile.empty()) {
    // The body file wins over a body: one call cannot send both.
    l.push_back("payload = open(" + pyStr(in.bodyFile) + ", \"rb\")");
    args += ", data=payload";
  } else if (!in.body.empty()) {
    bool json = isJSON(in.headers, in.body);
    l.push_back("payload = " + (json ? indentJSON(in.body, "", true) : pyStr(in.body)));
    // requests sends a text body as Latin-1, which cannot hold most text and changes the
    // bytes of the rest: anything beyond ASCII goes as the request's own UTF-8 bytes.
    bool ascii = std::all_of(in.body.begin(), in.body.end(), [](char c) { return (c & 0x80) == 0; });
    args += json ? ", json=payload" : (ascii ? ", data=payload" : ", data=payload.encode(\"utf-8\")");
  }
  l.push_back("");
  l.push_back("response = requests.request(" + jsStr(in.method) + ", " + args + ")");
  l.push_back("print(response.status_code, response.text)");
  return joinLines(l);
}

}  // namespace corvane::codegen
