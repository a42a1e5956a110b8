// Go with net/http.

#include "core/codegen/internal.h"

namespace corvane::codegen {

std::string goSnippet(const Input& in) {
  bool body = !in.body.empty();
  std::vector<std::string> l = {"package main", "", "import (", "\t\"fmt\"", "\t\"io\"", "\t\"net/http\""};
  // Go refuses to compile an unused import, and strings is needed just for the body reader.
  if (body) l.push_back("\t\"strings\"");
  l.insert(l.end(), {")", "", "func main() {"});
  if (body) {
    // A raw string keeps quotes, backslashes and line feeds readable as they are, but cannot
    // contain a backquote; a body such as a`b is written by dq as an escaped literal.
    std::string lit = in.body.find('`') == std::string_view::npos ? "`" + std::string(in.body) + "`" : dq(in.body);
    l.push_back("\tbody := strings.NewReader(" + lit + ")");
  }
  // Names the variable declared above when there is a body; otherwise it passes nil, as no such
  // variable exists.
  l.push_back("\treq, err := http.NewRequest(" + dq(in.method) + ", " + dq(in.url) + ", " + (body ? "body" : "nil") +
              ")");
  l.insert(l.end(), {"\tif err != nil {", "\t\tpanic(err)", "\t}"});
  for (const auto& [name, value] : in.headers) l.push_back("\treq.Header.Set(" + dq(name) + ", " + dq(value) + ")");
  l.insert(l.end(), {"", "\tresp, err := http.DefaultClient.Do(req)", "\tif err != nil {", "\t\tpanic(err)", "\t}",
                     "\tdefer resp.Body.Close()", "\tdata, _ := io.ReadAll(resp.Body)",
                     "\tfmt.Println(resp.Status, string(data))", "}"});
  return joinLines(l);
}

}  // namespace corvane::codegen
