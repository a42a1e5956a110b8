// C# with HttpClient (top-level statements).

#include "core/base/text.h"
#include "core/codegen/internal.h"

namespace corvane::codegen {

std::string csharp(const Input& in) {
  std::vector<std::string> l = {
      "using var client = new HttpClient();",
      "var request = new HttpRequestMessage(new HttpMethod(" + dq(in.method) + "), " + dq(in.url) + ");"};
  for (const auto& [name, value] : in.headers) {
    // HttpClient keeps Content-Type with the content rather than among the request headers, so the
    // row is left out here and its media type goes to StringContent below. With an empty body no
    // content is made and the row is not written.
    if (base::EqualFold(name, "Content-Type")) continue;
    l.push_back("request.Headers.TryAddWithoutValidation(" + dq(name) + ", " + dq(value) + ");");
  }
  if (!in.body.empty()) {
    std::string ct = header(in.headers, "Content-Type");
    // StringContent takes a bare media type and adds the charset from its encoding argument, so
    // parameters are cut: " application/json ; charset=utf-8" gives "application/json". Without a
    // ';' find returns npos and the whole value is kept.
    std::string media(base::TrimSpace(std::string_view(ct).substr(0, ct.find(';'))));
    if (media.empty()) media = "text/plain";
    l.push_back("request.Content = new StringContent(" + csStr(in.body) + ", System.Text.Encoding.UTF8, " + dq(media) +
                ");");
  }
  l.insert(l.end(), {"", "var response = await client.SendAsync(request);",
                     "Console.WriteLine((int)response.StatusCode);",
                     "Console.WriteLine(await response.Content.ReadAsStringAsync());"});
  return joinLines(l);
}

}  // namespace corvane::codegen
