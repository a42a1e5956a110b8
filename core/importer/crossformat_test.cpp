// One API, three tools' exports: the Postman collection, the Insomnia export and the OpenAPI
// description of the shared Bookshelf API import as the same requests (method, address,
// headers, body), apart from what a format cannot hold, named below.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "core/base/fsutil.h"
#include "core/importer/internal.h"

namespace corvane::importer {
namespace {

namespace fs = std::filesystem;

const fs::path kDir = fs::path(CORVANE_IMPORTER_TESTDATA) / "shared-api";

Result import(const std::function<base::Result<Result>(std::string_view)>& reader, const char* file) {
  auto text = base::ReadFile((kDir / file).string());
  EXPECT_TRUE(text) << file;
  auto r = reader(text ? *text : "");
  EXPECT_TRUE(r) << file << ": " << (r ? "" : r.error().message());
  return r ? std::move(*r) : Result{};
}

std::string json(std::string_view text) {
  auto v = ParseJSONValue(text);
  return v ? str(*v) : "<not JSON> " + std::string(text);
}

std::string pairs(std::vector<collection::KV> list, bool sorted) {
  std::erase_if(list, [](const collection::KV& kv) { return kv.Disabled; });
  if (sorted) std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
  std::string out;
  for (const auto& kv : list) out += kv.Name + "=" + kv.Value + ";";
  return out;
}

// What goes on the wire, as comparable text.
struct Wire {
  std::string method, address, headers, body;
};

Wire wire(const collection::Request& q) {
  Wire w{q.Method, collection::URLWithQuery(q.URL, q.Params) + " " + pairs(q.PathVars, false), pairs(q.Headers, true), ""};
  if (q.GraphQL) {
    w.body = "graphql " + q.GraphQL->Query + " " + json(q.GraphQL->Variables) + " " + q.GraphQL->OperationName;
  } else if (q.Body) {
    const auto& b = *q.Body;
    if (b.Type == "json") w.body = "json " + json(b.JSON);
    if (b.Type == "form") w.body = "form " + pairs(b.Form, false);
    // A description lists form fields by name, in byte order.
    if (b.Type == "multipart") w.body = "multipart " + pairs(b.Multipart, true);
  }
  return w;
}

std::map<std::string, const collection::Request*> byName(const Result& r) {
  std::map<std::string, const collection::Request*> out;
  std::function<void(const collection::Folder&)> walk = [&](const collection::Folder& f) {
    for (const auto& q : f.Requests) out[q->Name] = q.get();
    for (const auto& sub : f.Folders) walk(*sub);
  };
  walk(r.Root);
  return out;
}

TEST(CrossFormat, SameRequestsFromEveryTool) {
  auto want = collection::Load((kDir / "collection").string());
  ASSERT_TRUE(want) << want.error().message();
  const Result postman = import(Postman, "postman/bookshelf.v2.1.postman_collection.json");
  const Result insomnia = import(Insomnia, "insomnia/bookshelf.v4.json");
  const Result openapi = import(OpenAPI, "openapi/bookshelf.openapi30.yaml");
  const auto p = byName(postman), i = byName(insomnia), o = byName(openapi);

  for (const auto& w : want->AllRequests()) {
    SCOPED_TRACE(w->Name);
    ASSERT_TRUE(i.contains(w->Name));
    const Wire ref = wire(*i.at(w->Name));
    // The Postman collection format has no WebSocket requests.
    if (w->Type != "websocket") {
      ASSERT_TRUE(p.contains(w->Name));
      const Wire got = wire(*p.at(w->Name));
      EXPECT_EQ(got.method, ref.method);
      EXPECT_EQ(got.address, ref.address);
      EXPECT_EQ(got.headers, ref.headers);
      // A Postman GraphQL body holds no operation name.
      EXPECT_EQ(got.body, w->Type == "graphql" ? ref.body.substr(0, ref.body.rfind(' ') + 1) : ref.body);
    }
    // A description holds HTTP operations only; GraphQL goes as the JSON document it sends.
    if (w->Type == "websocket") continue;
    ASSERT_TRUE(o.contains(w->Name));
    const Wire got = wire(*o.at(w->Name));
    EXPECT_EQ(got.method, ref.method);
    EXPECT_EQ(got.address, ref.address);
    if (w->Type == "graphql") {
      EXPECT_EQ(got.body, "json " + json(R"({"query":"query Search($q: String!) { books(query: $q) { id title } }",)"
                                         R"("variables":{"q":"dune"},"operationName":"Search"})"));
      continue;
    }
    EXPECT_EQ(got.headers, ref.headers);
    EXPECT_EQ(got.body, ref.body);
  }
}

}  // namespace
}  // namespace corvane::importer
