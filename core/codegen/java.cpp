// Java with java.net.http.HttpClient (statements; the caller wraps them in a class).

#include "core/base/text.h"
#include "core/codegen/internal.h"

namespace corvane::codegen {

// The third line stays empty on purpose: the first blank line of the snippet separates imports
// from statements, and javaMain in the oracle test splits there.
std::string java(const Input& in) {
  std::vector<std::string> l = {"import java.net.URI;", "import java.net.http.*;", "",
                                "HttpClient client = HttpClient.newHttpClient();",
                                "HttpRequest request = HttpRequest.newBuilder()",
                                "    .uri(URI.create(" + dq(in.url) + "))"};
  // Names and values both go through dq, so quotes and backslashes in them cannot end the Java
  // literal early.
  for (const auto& [name, value] : in.headers) {
    // The client sets these itself and refuses them from callers.
    if (base::EqualFold(name, "Host") || base::EqualFold(name, "Content-Length")) continue;
    l.push_back("    .header(" + dq(name) + ", " + dq(value) + ")");
  }
  // The builder's method() takes a publisher for every verb, so an empty body still needs
  // noBody(). A GET thus ends up as .method("GET", HttpRequest.BodyPublishers.noBody()).
  std::string publisher = in.body.empty() ? "HttpRequest.BodyPublishers.noBody()"
                                          : "HttpRequest.BodyPublishers.ofString(" + dq(in.body) + ")";
  l.push_back("    .method(" + dq(in.method) + ", " + publisher + ")");
  l.insert(l.end(), {"    .build();", "",
                     "HttpResponse<String> response = client.send(request, HttpResponse.BodyHandlers.ofString());",
                     "System.out.println(response.statusCode() + \" \" + response.body());"});
  return joinLines(l);
}

}  // namespace corvane::codegen
