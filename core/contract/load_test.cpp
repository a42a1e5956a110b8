/*
 * Tests how descriptions are loaded and what a loaded Spec then offers: version detection,
 * references made absolute, pointer lookup, the operation table, size limits and checks of
 * responses. Documents are written into a temporary folder through dir_ and loaded by relative
 * name, with that folder as the allowed root unless a test names another. A second fixture serves
 * documents from a local HTTP server, so that references resolve against addresses instead of
 * paths. Many expectations compare whole error texts in English, so a changed message or
 * translation shows up here.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/base/yaml.h"
#include "testing/server.h"
#include "core/contract/testutil.h"

namespace corvane::contract {
namespace {

namespace fs = std::filesystem;
using testutil::Lines;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// gtest makes a new fixture object for each test, so dir_ starts out fresh and tests can reuse
// names such as api.json and api.yaml.
class LoadTest : public testutil::English {
 protected:
  // An empty root stands for the temporary folder, so this helper cannot load without a root; a
  // test that needs that calls Load directly.
  base::Result<std::shared_ptr<const Spec>> load(const std::string& rel, const std::string& root = "") {
    return Load(base::Context::Background(), (dir_.path() / rel).string(), root.empty() ? dir_.str() : root);
  }
  // Success gives the marker <loaded> instead of a text, so one string comparison covers both
  // outcomes and an unexpected success is visible in the failure output.
  std::string errorOf(const std::string& rel, const std::string& root = "") {
    auto s = load(rel, root);
    return s ? "<loaded>" : s.error().message();
  }
  testing::TempDir dir_;
};

TEST_F(LoadTest, Versions) {
  // Pairs of a document and the version it must load as, where "!" means it must be refused. A 3.2
  // document counts as 3.1, the swagger member wins when both are there, and a null swagger does
  // not count. Unquoted 3.1 is a YAML number and still accepted, while unquoted 3.0 is not.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"openapi":"3.0.3"})", "3.0"},
      {"openapi: 3.1.0\n", "3.1"},
      {"openapi: 3.2.0\n", "3.1"},
      {"openapi: 3.1\n", "3.1"},
      {R"({"swagger":"2.0"})", "2.0"},
      {"swagger: 1\nopenapi: 3.0.0\n", "2.0"},
      {"openapi: 3.0\n", "!"},
      {"openapi: '4.0'\n", "!"},
      {"swagger: null\n", "!"},
      {"- openapi\n", "!"},
      // Not valid JSON, but valid YAML.
      {"{\"openapi\": \"3.0.0\", # a comment\n \"paths\": {}}", "3.0"},
  };
  // The same path is overwritten for each case, so the test relies on Load reading the file afresh
  // on each call.
  for (const auto& [text, want] : cases) {
    dir_.Write("v.yaml", text);
    auto s = load("v.yaml");
    if (want == "!") {
      ASSERT_FALSE(s) << text;
      EXPECT_EQ(s.error().message(), "the spec does not look like OpenAPI 3 or Swagger 2") << text;
    } else {
      ASSERT_TRUE(s) << text << ": " << s.error().message();
      EXPECT_EQ((*s)->Version, want) << text;
    }
  }
  // The bracket is never closed. The error has to name the file and carry the line from the YAML
  // reader.
  dir_.Write("broken.yaml", "openapi: [3.0\n");
  EXPECT_THAT(errorOf("broken.yaml"), HasSubstr("broken.yaml: yaml: line"));
  EXPECT_THAT(errorOf("missing.yaml"), HasSubstr("missing.yaml"));
}

TEST_F(LoadTest, ReferencesAreAbsolute) {
  // Here $ref also occurs where it is no reference: as the name of a property, whose value is a
  // schema, and inside example and enum, which hold data. Those must stay as written, while the
  // ones in schema position are followed.
  dir_.Write("api/spec.yaml", R"(openapi: 3.0.0
paths: {}
components:
  schemas:
    Pet:
      properties:
        $ref: {type: string}
        other: {$ref: 'common.yaml#/Pet'}
      example: {$ref: 'not a reference'}
      enum: [{$ref: '/etc/passwd'}]
    Local: {$ref: '#/components/schemas/Pet'}
    Shared: {$ref: '../shared/x.yaml'}
)");
  // This points back into spec.yaml, so a loader that did not remember the documents it has met
  // would go round for ever.
  dir_.Write("api/common.yaml", "Pet: {$ref: 'spec.yaml#/components/schemas/Local'}\n");
  dir_.Write("shared/x.yaml", "type: integer\n");
  auto s = load("api/spec.yaml");
  ASSERT_TRUE(s) << s.error().message();
  const std::string spec = (dir_.path() / "api/spec.yaml").string();
  const Value& schemas = (*s)->rootDoc()["components"]["schemas"];
  // Even a reference within one document gets the full path in front, so it means the same
  // wherever the schema is reached from.
  EXPECT_EQ(schemas["Local"]["$ref"], spec + "#/components/schemas/Pet");
  EXPECT_EQ(schemas["Pet"]["properties"]["other"]["$ref"], (dir_.path() / "api/common.yaml").string() + "#/Pet");
  EXPECT_EQ(schemas["Pet"]["properties"]["$ref"], Value::parse(R"({"type":"string"})"));
  EXPECT_EQ(schemas["Pet"]["example"]["$ref"], "not a reference");
  EXPECT_EQ(schemas["Pet"]["enum"][0]["$ref"], "/etc/passwd");
  // A reference to a whole file ends in a bare "#", so each stored reference here has the form of
  // a path, "#" and a pointer.
  EXPECT_EQ(schemas["Shared"]["$ref"], (dir_.path() / "shared/x.yaml").string() + "#");
  // The main document, common.yaml and x.yaml. The texts under example and enum were not taken for
  // files.
  EXPECT_EQ((*s)->Files.size(), 3u);
  EXPECT_TRUE((*s)->Files.contains((dir_.path() / "api/common.yaml").string()));
  // The two files refer to each other without looping, and references resolve across them.
  auto r = (*s)->resolve(schemas["Pet"]["properties"]["other"]);
  ASSERT_TRUE(r);
  // Three steps lead here: Pet in common.yaml, then Local in spec.yaml, then Pet in spec.yaml,
  // which is the one with properties.
  EXPECT_TRUE((*r)->contains("properties"));
  // For messages a reference into the main document loses its path, and one into a neighbouring
  // file is shown relative to the main document's folder.
  EXPECT_EQ((*s)->showRef(spec + "#/x"), "#/x");
  EXPECT_EQ((*s)->showRef((dir_.path() / "api/common.yaml").string() + "#/Pet"), "common.yaml#/Pet");

  // The same ../ reference leaves a root of api/.
  EXPECT_THAT(errorOf("api/spec.yaml", (dir_.path() / "api").string()),
              HasSubstr("is outside the allowed folder"));
  // From a description on disk, neither an absolute path nor an address may be followed. The
  // scheme is recognised in capitals too.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"/etc/x.yaml", "$ref /etc/x.yaml: references to other files are not supported"},
      {"http://example.com/x.yaml", "$ref http://example.com/x.yaml: references to other files are not supported"},
      {"HTTPS://example.com/x.yaml#/a", "$ref HTTPS://example.com/x.yaml#/a: references to other files are not supported"},
  };
  for (const auto& [ref, want] : refused) {
    dir_.Write("bad.yaml", "openapi: 3.0.0\ncomponents: {schemas: {A: {$ref: '" + ref + "'}}}\n");
    EXPECT_EQ(errorOf("bad.yaml"), want);
  }
}

TEST_F(LoadTest, ResolveChainsAndPointers) {
  std::string text = R"({"openapi":"3.0.0","a":[1,2],"paths":{"/pets/{id}":{"get":{}}},"c":{)";
  // Makes r0 to r39, each referring to the next. The text ends in a comma, which the r40 entry
  // appended below continues.
  for (int i = 0; i < 40; ++i) text += "\"r" + std::to_string(i) + "\":{\"$ref\":\"#/c/r" + std::to_string(i + 1) + "\"},";
  text += R"("r40":{"type":"string"},"self":{"$ref":"#/c/self"}}})";
  auto s = testutil::LoadText(dir_, text);
  ASSERT_TRUE(s);
  // r9 needs 31 steps to reach r40; r8 needs 32.
  EXPECT_TRUE(s->resolve(s->rootDoc()["c"]["r9"]));
  auto r8 = s->resolve(s->rootDoc()["c"]["r8"]);
  ASSERT_FALSE(r8);
  EXPECT_EQ(r8.error().message(), "cannot resolve $ref (cycle)");
  // A schema that refers to itself gets the same message as the overlong chain from r8, so the
  // text alone does not tell the two apart.
  auto self = s->resolve(s->rootDoc()["c"]["self"]);
  ASSERT_FALSE(self);
  EXPECT_EQ(self.error().message(), "cannot resolve $ref (cycle)");

  const Value& doc = s->rootDoc();
  // Addresses are compared, not values: pointer has to return the node inside the document rather
  // than a copy. In a JSON pointer ~1 stands for a slash, so this is the single key /pets/{id}
  // below paths.
  EXPECT_EQ(pointer(doc, "/paths/~1pets~1{id}"), &doc["paths"]["/pets/{id}"]);
  // Percent escapes are decoded as well, since a pointer may be written as the fragment of an
  // address.
  EXPECT_EQ(pointer(doc, "/paths/~1pets~1%7Bid%7D"), &doc["paths"]["/pets/{id}"]);
  EXPECT_EQ(pointer(doc, "/a/0"), &doc["a"][0]);
  EXPECT_EQ(pointer(doc, ""), &doc);
  // A negative index, a name used as an index, an index past the end, a missing first slash, a
  // step into a text and an unknown key: each gives null.
  for (const char* missing : {"/a/-1", "/a/x", "/a/2", "Pet", "/openapi/x", "/nope"}) {
    EXPECT_EQ(pointer(doc, missing), nullptr) << missing;
  }

  // Each escape is decoded once, from left to right.
  Value keys = Value::parse(R"({"~":1,"~0":2,"~1":3,"/":4,"/0":5,"~/":6,"~x":7,"~":8})");
  // /~01 depends on the order: ~0 becomes ~ and the 1 after it stays, giving the key ~1. Replacing
  // ~0 throughout and then ~1 would end at the key "/" instead. An unknown escape such as ~x is
  // kept as it is.
  const std::pair<const char*, const char*> escapes[] = {
      {"/~00", "~0"}, {"/~01", "~1"}, {"/~10", "/0"}, {"/~0", "~"}, {"/~1", "/"}, {"/~0~1", "~/"}, {"/~x", "~x"},
  };
  for (const auto& [frag, key] : escapes) EXPECT_EQ(pointer(keys, frag), &keys[key]) << frag;
}

TEST_F(LoadTest, HostileDocumentsFailToLoad) {
  // Each of these crashed or hung the loader; now each is a load error with the reader's line.
  auto nested = [](std::string_view open, std::string_view close, int n) {
    std::string s = "{\"openapi\":\"3.0.0\",\"x\":";
    for (int i = 0; i < n; ++i) s += open;
    s += "1";
    for (int i = 0; i < n; ++i) s += close;
    return s + "}";
  };
  // YAML texts are written to api.json too, since the text and not the file name decides how a
  // document is read. JSON that is refused is tried as YAML, so the errors come from the YAML
  // reader in both cases.
  const std::pair<std::string, std::string> cases[] = {
      {nested("[", "]", 300000), "api.json: yaml: line 1: nesting deeper than 1000 levels"},
      {nested("{\"a\":", "}", 300000), "api.json: yaml: line 1: nesting deeper than 1000 levels"},
      {"openapi: 3.0.0\nx: " + std::string(300000, '['), "api.json: yaml: line 2: nesting deeper than 1000 levels"},
      {"openapi: 3.0.0\nx: " + std::string(20000, '['), "api.json: yaml: line 2: nesting deeper than 1000 levels"},
      {"%\xff", "api.json: yaml: line 1: invalid UTF-8"},
      {"openapi: 3.0.0\n%\xff\n", "api.json: yaml: line 2: invalid UTF-8"},
  };
  for (const auto& [text, want] : cases) {
    dir_.Write("api.json", text);
    // The texts run to hundreds of thousands of characters, so only the first 40 go into the
    // failure output.
    EXPECT_EQ(errorOf("api.json"), want) << text.substr(0, 40);
  }
  // Up to the bound the walks over the document cope, in JSON and in YAML alike.
  dir_.Write("api.json", nested("{\"$ref\":\"#/openapi\",\"a\":", "}", base::yaml::kMaxDepth - 2));
  EXPECT_EQ(errorOf("api.json"), "<loaded>");
  // The outer mapping is one level and the brackets are kMaxDepth - 1 more, so this document is
  // exactly as deep as the bound allows.
  dir_.Write("api.yaml", "openapi: 3.0.0\nx: " + std::string(base::yaml::kMaxDepth - 1, '[') +
                             std::string(base::yaml::kMaxDepth - 1, ']') + "\n");
  EXPECT_EQ(errorOf("api.yaml"), "<loaded>");
}

TEST_F(LoadTest, OperationTableAndPrefixes) {
  // Only HTTP methods make operations, so x-other must yield none. The entry /a/b gets its methods
  // through a reference, and /broken, whose reference leads nowhere, must add nothing without
  // failing the load.
  dir_.Write("sw.yaml", R"(swagger: '2.0'
basePath: /api/
paths:
  /pets: {post: {}, get: {}, x-other: {}}
  /Pets: {get: {}}
  /a/{id}: {get: {}}
  /a/b: {$ref: '#/x-items/b'}
  /broken: {$ref: '#/nowhere'}
x-items:
  b: {trace: {}, patch: {}}
)");
  auto s = load("sw.yaml");
  ASSERT_TRUE(s) << s.error().message();
  std::vector<std::string> names;
  for (const auto& op : (*s)->operations()) {
    names.push_back(op.Name());
    // The basePath /api/ gives one prefix with the single segment api; the slashes around it make
    // no empty segments.
    ASSERT_EQ(op.prefixes.size(), 1u);
    ASSERT_EQ(op.prefixes[0].size(), 1u);
    EXPECT_EQ(op.prefixes[0][0].lit, "api");
  }
  // Sorted by the bytes of the path and then by method: P comes before a, and b before the brace
  // of {id}, while GET precedes POST.
  EXPECT_THAT(names, ElementsAre("GET /Pets", "PATCH /a/b", "TRACE /a/b", "GET /a/{id}", "GET /pets", "POST /pets"));

  // The scheme variable has no default and host defaults to an empty text. Neither may disturb the
  // path part, which is what the prefixes are made of.
  dir_.Write("oa.yaml", R"(openapi: 3.0.0
servers:
  - url: https://h.example
  - url: '{scheme}://{host}/{base}'
    variables: {base: {default: v2}, host: {default: ''}}
paths:
  /a:
    servers: [{url: /path-level}]
    get: {servers: [{url: /op-level/}]}
    put: {}
  /b: {get: {}}
)");
  s = load("oa.yaml");
  ASSERT_TRUE(s) << s.error().message();
  auto prefixes = [](const Operation& op) {
    std::vector<std::string> out;
    for (const auto& p : op.prefixes) {
      std::string t;
      for (const auto& seg : p) t += "/" + seg.lit;
      out.push_back(t);
    }
    return out;
  };
  const auto& ops = (*s)->operations();
  ASSERT_EQ(ops.size(), 3u);
  // The nearest list of servers wins: that of the operation, then that of the path, then that of
  // the document. GET /b has only the last, so it gets both of its servers.
  EXPECT_THAT(prefixes(ops[0]), ElementsAre("/op-level"));
  EXPECT_THAT(prefixes(ops[1]), ElementsAre("/path-level"));
  EXPECT_THAT(prefixes(ops[2]), ElementsAre("", "/v2"));
}

TEST_F(LoadTest, PatternCache) {
  auto s = testutil::LoadText(dir_, R"({"openapi":"3.0.0"})");
  ASSERT_TRUE(s);
  const re2::RE2* a = s->regexp("^x-");
  EXPECT_NE(a, nullptr);
  // The same pointer comes back, so the compiled pattern is kept and not made anew for each call.
  EXPECT_EQ(s->regexp("^x-"), a);
  // RE2 has no lookahead, so this pattern does not compile. It is asked for twice because a
  // remembered failure must read as null as well.
  EXPECT_EQ(s->regexp("(?=a)"), nullptr);
  EXPECT_EQ(s->regexp("(?=a)"), nullptr);
}

TEST_F(LoadTest, LinksCannotLeaveTheRoot) {
  testing::TempDir outside;
  outside.Write("secret.yaml", "type: string\n");
  outside.Write("api.yaml", "openapi: 3.0.0\n");
  // By its text link/secret.yaml lies within the root, and only following the link shows that it
  // does not.
  fs::create_directory_symlink(outside.path(), dir_.path() / "link");
  dir_.Write("api.yaml", "openapi: 3.0.0\ncomponents: {schemas: {A: {$ref: 'link/secret.yaml'}}}\n");
  EXPECT_THAT(errorOf("api.yaml"), HasSubstr("link/secret.yaml is outside the allowed folder"));
  // The main document is held to the root just as the documents it refers to are.
  EXPECT_THAT(errorOf("link/api.yaml"), HasSubstr("is outside the allowed folder"));
  EXPECT_FALSE(Inside(dir_.str(), (dir_.path() / "link/secret.yaml").string()));
  EXPECT_TRUE(Inside(dir_.str(), (dir_.path() / "api.yaml").string()));
  // Without a root, the same description loads.
  EXPECT_TRUE(Load(base::Context::Background(), (dir_.path() / "api.yaml").string(), ""));
  // Root, path and the expected answer, for paths judged by their spelling. /rx merely starts with
  // the same letters as /r, ..x is an ordinary name and not a step up, and a relative path does
  // not count as inside.
  const std::vector<std::tuple<std::string, std::string, bool>> lexical = {
      {"/r", "/r/a/b", true}, {"/r", "/r", true}, {"/r", "/r/../x", false}, {"/r", "/rx", false},
      {"/r", "r/a", false},   {"/r/", "/r/a", true}, {"/r", "/r/..x", true},
  };
  for (const auto& [root, path, want] : lexical) EXPECT_EQ(Inside(root, path), want) << root << " " << path;
  EXPECT_TRUE(IsURL("HTTPS://x"));
  EXPECT_FALSE(IsURL("ftp://x"));
}

TEST_F(LoadTest, Bounded) {
  // A chain of more documents than the cap.
  for (size_t i = 0; i <= kMaxDocuments; ++i) {
    dir_.Write("d" + std::to_string(i) + ".yaml", "x: {$ref: 'd" + std::to_string(i + 1) + ".yaml'}\n");
  }
  // The loop wrote d0 up to d<kMaxDocuments>, each naming the next file. This one ends the chain,
  // so that the cap and not a missing file stops the load.
  dir_.Write("d" + std::to_string(kMaxDocuments + 1) + ".yaml", "x: 1\n");
  auto many = load("d0.yaml");
  ASSERT_FALSE(many);
  EXPECT_TRUE(many.error().Is(base::ErrorKind::TooLarge)) << many.error().message();

  // A huge (sparse) file is refused before it is read.
  dir_.Write("big.yaml", "");
  int fd = ::open((dir_.path() / "big.yaml").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // One byte over the limit. ftruncate extends the length without writing data, which keeps the
  // test quick.
  ASSERT_EQ(::ftruncate(fd, off_t(kMaxTotalBytes) + 1), 0);
  ::close(fd);
  auto big = load("big.yaml");
  ASSERT_FALSE(big);
  EXPECT_TRUE(big.error().Is(base::ErrorKind::TooLarge));

  // Aliases that would expand without end.
  std::string bomb = "openapi: 3.0.0\na: &a [x, x, x, x, x, x, x, x, x, x]\n";
  // The list a holds ten texts and each later list holds ten aliases of the one before it, so b
  // stands for 100 texts and j for 10^10, from a document of less than a kilobyte.
  for (char c = 'b'; c <= 'j'; ++c) {
    bomb += std::string(1, c) + ": &" + c + " [";
    for (int i = 0; i < 10; ++i) bomb += std::string(i ? ", " : "") + "*" + char(c - 1);
    bomb += "]\n";
  }
  dir_.Write("bomb.yaml", bomb);
  auto bombed = load("bomb.yaml");
  ASSERT_FALSE(bombed);
  EXPECT_THAT(bombed.error().message(), HasSubstr("alias"));
}

TEST_F(LoadTest, MultiFileFromFiles) {
  std::string root = CONTRACT_TESTDATA;
  auto s = Load(base::Context::Background(), root + "/multi/api.yaml", root + "/multi");
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ((*s)->Files.size(), 4u);
  Response ok{200, {{"Content-Type", {"application/json"}}},
              R"({"id":"123e4567-e89b-12d3-a456-426614174000","items":[{"sku":"ABC-1","quantity":2}],"customer":{"email":"a@b.c","orders":[]}})",
              false};
  Result r = (*s)->Check("GET", "/orders/1", ok);
  EXPECT_EQ(r.Operation, "GET /orders/{id}");
  // gtest evaluates the streamed part only when the expectation fails, so the first line is not
  // asked for while there are no problems.
  EXPECT_FALSE(r.Problems.has_value()) << Lines(r.Problems.value_or(std::vector<Problem>{}))[0];
  Response bad = ok;
  bad.Body = R"({"id":"x","items":[{"sku":"abc","quantity":0}],"customer":{"email":"a@@b","orders":[{"id":"y"}]}})";
  r = (*s)->Check("GET", "/orders/1", bad);
  // The order follows the walk of the checker: members by name, and the missing fields of an
  // object before the problems inside the fields it has. The nested order is held to the same
  // rules as the outer one.
  EXPECT_THAT(Lines(*r.Problems),
              ElementsAre("$.customer.email: does not match the format email", "$.customer.orders[0]: required field items is missing",
                          "$.customer.orders[0].id: does not match the format uuid", "$.id: does not match the format uuid",
                          "$.items[0].quantity: value 0 is below the minimum 1",
                          "$.items[0].sku: does not match the pattern ^[A-Z]{3}-[0-9]+$"));
  Response err{500, {{"Content-Type", {"application/json"}}}, R"({"message":7})", false};
  // The status picks the schema: a 500 is checked as an error with a message and not as an order.
  EXPECT_THAT(Lines(*(*s)->Check("GET", "/orders/1", err).Problems), ElementsAre("$.message: expected string, got number"));
  EXPECT_THAT(Lines(*(*s)->Check("GET", "/orders", Response{200, ok.Header, "[{}]", false}).Problems),
              ElementsAre("$[0]: required field id is missing", "$[0]: required field items is missing"));
}

// The handler looks a page up in files_ at each request, so a test can add or replace pages with
// Put while the server is running.
class LoadURLTest : public LoadTest {
 protected:
  void SetUp() override {
    // Without this call the override would hide the switch to English, and the comparisons of
    // messages would depend on the language set before.
    LoadTest::SetUp();
    std::string root = CONTRACT_TESTDATA;
    // The pages keep their folder layout below /specs/, so relative references between them work
    // as they do on disk.
    for (const char* f : {"api.yaml", "paths/orders.yaml", "schemas/order.yaml", "shared/errors.yaml"}) {
      std::ifstream in(root + "/multi/" + f);
      std::stringstream ss;
      ss << in.rdbuf();
      Put(std::string("/specs/") + f, ss.str());
    }
    server_.SetHandler([this](const testing::Request& r) {
      // A request may be served on another thread than the one calling Put, so both take the lock
      // before touching files_.
      std::lock_guard lock(mu_);
      auto it = files_.find(r.path);
      return it == files_.end() ? testing::Response{.status = 404, .body = "not found"}
                                : testing::Response{.body = it->second};
    });
  }
  void Put(const std::string& path, std::string body) {
    std::lock_guard lock(mu_);
    files_[path] = std::move(body);
  }
  size_t Hits(const std::string& path) const {
    // Both iterators below have to come from one list, so the requests are held in a local
    // variable.
    auto reqs = server_.Requests();
    return size_t(std::count_if(reqs.begin(), reqs.end(), [&](const testing::Request& r) { return r.path == path; }));
  }
  std::string Base() const { return server_.URL(""); }
  // Without a fetcher the default client is used. The root is empty, since these documents come
  // from addresses and not from a folder.
  base::Result<std::shared_ptr<const Spec>> loadURL(const std::string& path, const Fetcher& f = {}) {
    return Load(base::Context::Background(), Base() + path, "", f);
  }
  testing::TestServer server_;
  std::mutex mu_;
  std::map<std::string, std::string> files_;
};

TEST_F(LoadURLTest, MultiFileFromServer) {
  auto s = loadURL("/specs/api.yaml");
  ASSERT_TRUE(s) << s.error().message();
  // Files lists local documents only, so a description loaded from a server leaves it empty.
  EXPECT_TRUE((*s)->Files.empty());
  // One request is enough, however many references lead to the document.
  EXPECT_EQ(Hits("/specs/schemas/order.yaml"), 1u);
  Response bad{200, {{"Content-Type", {"application/json"}}}, R"({"id":"x","items":[]})", false};
  EXPECT_THAT(Lines(*(*s)->Check("GET", "/orders/1", bad).Problems),
              ElementsAre("$.id: does not match the format uuid", "$.items: 0 items, minimum 1"));
  // A document on a server is shown by its full address, unlike a local file, which is shown
  // relative to the main one.
  EXPECT_EQ((*s)->showRef(Base() + "/specs/shared/errors.yaml#/a"), Base() + "/specs/shared/errors.yaml#/a");

  // Absolute references to the same server are fine; other servers are refused.
  Put("/abs.yaml", "openapi: 3.0.0\ncomponents: {schemas: {A: {$ref: '" + Base() +
                               "/specs/schemas/order.yaml#/Order'}, B: {$ref: '/specs/shared/errors.yaml#/components'}}}\n");
  auto abs = loadURL("/abs.yaml");
  ASSERT_TRUE(abs) << abs.error().message();
  // A reference that starts with a slash is taken from the root of the server, not from the folder
  // of the document.
  EXPECT_EQ((*abs)->rootDoc()["components"]["schemas"]["B"]["$ref"], Base() + "/specs/shared/errors.yaml#/components");
  // Each address differs from the server's own in one part: the port, the scheme or the host name.
  // localhost may be the same machine, yet origins are compared as text. The highest port has no
  // successor, so 1 is used in its place.
  const std::vector<std::string> others = {
      "http://127.0.0.1:" + std::to_string(int(server_.Port()) == 65535 ? 1 : int(server_.Port()) + 1) + "/x.yaml",
      "https://127.0.0.1:" + std::to_string(int(server_.Port())) + "/x.yaml",
      "http://localhost:" + std::to_string(int(server_.Port())) + "/x.yaml",
  };
  for (const auto& ref : others) {
    Put("/other.yaml", "openapi: 3.0.0\nx: {$ref: '" + ref + "'}\n");
    auto o = loadURL("/other.yaml");
    ASSERT_FALSE(o) << ref;
    EXPECT_EQ(o.error().message(), "$ref " + ref + ": references to other servers are not supported");
  }
  auto missing = loadURL("/nope.yaml");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "HTTP 404 while loading " + Base() + "/nope.yaml");

  // The default client cuts a long body at the limit without an error.
  Put("/huge.yaml", std::string(kMaxFetchBytes + 4096, '#'));
  // Fetched without the loader, so that the length of the body itself can be compared; the page is
  // 4096 bytes longer than what comes back.
  auto huge = defaultFetch(base::Context::Background(), Base() + "/huge.yaml");
  ASSERT_TRUE(huge) << huge.error().message();
  EXPECT_EQ(huge->size(), kMaxFetchBytes);

  // A fetcher's error ends the load unchanged.
  auto failing = loadURL("/specs/api.yaml", [](const base::Context&, const std::string&) -> base::Result<std::string> {
    return base::Fail(base::Error("offline", base::ErrorKind::Network));
  });
  ASSERT_FALSE(failing);
  EXPECT_EQ(failing.error().message(), "offline");
}

}  // namespace
}  // namespace corvane::contract
