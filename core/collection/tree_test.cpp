/*
 * Checks the tree lookups, authorization inheritance and path-copying replacement, then the text
 * helpers for path variables, queries, slugs and joined paths. The tree tests need no files: small
 * builders make nodes, and Sample links them into one fixture with nested folders and an
 * unreadable request. Tests that need another shape edit that fixture in place before calling the
 * code, so each takes a fresh one. Only the SafeJoin test touches the disk, because symbolic links
 * have to be real there.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/collection/collection.h"
#include "testing/tempdir.h"

namespace corvane::collection {
namespace {

namespace fs = std::filesystem;

RequestPtr Req(std::string rel, std::string name, int64_t seq = 0) {
  auto r = std::make_shared<Request>();
  r->RelPath = std::move(rel);
  r->Name = std::move(name);
  r->Type = "http";
  r->Seq = seq;
  return r;
}

// Returns a pointer to a mutable folder, unlike Req, so that children and variables can still be
// added before it goes into the tree as const.
std::shared_ptr<Folder> Dir(std::string rel, std::string name, int64_t seq = 0) {
  auto f = std::make_shared<Folder>();
  f->RelPath = std::move(rel);
  f->Name = std::move(name);
  f->Seq = seq;
  return f;
}

Auth AuthOf(std::string type) {
  Auth a;
  a.Type = std::move(type);
  return a;
}

// root: a.yaml, users/ (list.yaml, admin/ (x.yaml)), broken.yaml (invalid)
Collection Sample() {
  auto admin = Dir("users/admin", "admin");
  admin->Requests.push_back(Req("users/admin/x.yaml", "x"));
  auto users = Dir("users", "users");
  users->Variables = {{"a", "1", false}, {"b", "2", false}};
  users->Requests.push_back(Req("users/list.yaml", "list"));
  users->Folders.push_back(admin);
  auto root = Dir("", "c");
  root->Requests.push_back(Req("a.yaml", "a"));
  // Built by hand because Req sets the type to "http", and WithRequest has to meet a stored
  // "invalid" one.
  auto broken = std::make_shared<Request>();
  broken->RelPath = "broken.yaml";
  broken->Type = "invalid";
  root->Requests.push_back(broken);
  root->Folders.push_back(users);
  Collection c;
  c.Name = "c";
  c.Root = root;
  return c;
}

TEST(Tree, ItemsInDisplayOrder) {
  auto f = Dir("", "root");
  f->Folders.push_back(Dir("b", "b"));
  f->Requests.push_back(Req("a.yaml", "a"));
  f->Requests.push_back(Req("c.yaml", "c", 1));
  std::vector<std::string> names;
  for (const Item& it : f->Items()) names.push_back(it.Folder ? it.Folder->Name : it.Request->Name);
  // "c" leads with sequence 1. The other two have 0, so the folder "b" precedes the request "a"
  // despite the names.
  EXPECT_EQ(names, (std::vector<std::string>{"c", "b", "a"}));
}

TEST(Tree, LookupsAndChains) {
  Collection c = Sample();
  auto [r, chain] = c.FindRequest("users/admin/x.yaml");
  // Stops the test here on a miss, before the chain is indexed below.
  ASSERT_TRUE(r);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0]->RelPath, "");
  EXPECT_EQ(chain[2]->RelPath, "users/admin");
  auto missing = c.FindRequest("nope.yaml");
  EXPECT_FALSE(missing.Request);
  EXPECT_TRUE(missing.Folders.empty());
  // Compares pointers: the lookup must return the root node itself, not an equal copy.
  EXPECT_EQ(c.FindFolder(""), c.Root);
  EXPECT_FALSE(c.FindFolder("users/none"));

  auto relPaths = [](const std::vector<FolderPtr>& ch) {
    std::vector<std::string> out;
    for (const auto& f : ch) out.push_back(f->RelPath);
    return out;
  };
  // "users/ghost" is not in the tree, so the chain ends at "users" without failing.
  EXPECT_EQ(relPaths(c.FolderChain("users/ghost/list.yaml")), (std::vector<std::string>{"", "users"}));
  // The root has no "list.yaml"; the chain depends on the folders alone.
  EXPECT_EQ(relPaths(c.FolderChain("list.yaml")), (std::vector<std::string>{""}));
  EXPECT_EQ(relPaths(c.FolderChain("users/admin/x.yaml")), (std::vector<std::string>{"", "users", "users/admin"}));

  std::vector<std::string> all;
  for (const auto& req : c.AllRequests()) all.push_back(req->RelPath);
  // Requests of a folder come before those of its sub-folders, and the invalid one is listed too.
  EXPECT_EQ(all, (std::vector<std::string>{"a.yaml", "broken.yaml", "users/list.yaml", "users/admin/x.yaml"}));

  // Casting const away is defined here because Dir created the object as non-const. It edits the
  // shared node in place, which is acceptable only while the test is the sole reader.
  auto sub = std::const_pointer_cast<Folder>(c.FindFolder("users/admin"));
  sub->Variables = {{"a", "3", false}, {"", "skipped", false}};
  auto vars = FolderVars(c.FolderChain("users/admin/x.yaml"));
  ASSERT_TRUE(vars);
  // The deeper folder's "a" = 3 replaces the 1 from "users", "b" is inherited, and the unnamed
  // variable is dropped.
  EXPECT_EQ(*vars, (std::map<std::string, std::string>{{"a", "3"}, {"b", "2"}}));
  // The chain holds just the root, whose variables are not counted, so the result is absent rather
  // than an empty map.
  EXPECT_FALSE(FolderVars(c.FolderChain("a.yaml")));
}

TEST(Tree, EffectiveAuth) {
  struct Case {
    const char* name;
    // An absent value means no authorization block at all, while "" means a block with an empty
    // type; the two differ at collection level.
    std::optional<std::string> own, folder, collection;
    std::optional<std::string> want;
  } cases[] = {
      {"folder wins over collection", "inherit", "basic", "bearer", "basic"},
      {"empty own type inherits", "", "basic", "bearer", "basic"},
      {"folder none stops", "inherit", "none", "bearer", std::nullopt},
      {"no folder block", std::nullopt, std::nullopt, "bearer", "bearer"},
      {"folder inherit passes", std::nullopt, "inherit", "bearer", "bearer"},
      {"own block", "digest", "basic", "bearer", "digest"},
      {"own none", "none", "basic", "bearer", std::nullopt},
      {"collection none", std::nullopt, std::nullopt, "none", std::nullopt},
      {"collection inherit", std::nullopt, std::nullopt, "inherit", std::nullopt},
      {"collection empty type", std::nullopt, std::nullopt, "", ""},
      {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& tc : cases) {
    // A new tree for each case, since the lines below change its folders in place and would carry
    // over into the next case.
    Collection c = Sample();
    // The block goes on "users" while the request sits in "users/admin", so the search also has to
    // step over a folder without a block.
    auto users = std::const_pointer_cast<Folder>(c.FindFolder("users"));
    if (tc.folder) users->Auth = AuthOf(*tc.folder);
    if (tc.collection) c.Auth = AuthOf(*tc.collection);
    // The root folder's block is never consulted: the collection's stands for it.
    std::const_pointer_cast<Folder>(c.Root)->Auth = AuthOf("ntlm");
    std::optional<Auth> own;
    if (tc.own) own = AuthOf(*tc.own);
    auto got = c.EffectiveAuth(own, c.FolderChain("users/admin/x.yaml"));
    // Compares only the type. An absent result and a present one with type "" stay distinct, as
    // the "collection empty type" case needs.
    EXPECT_EQ(got ? std::optional<std::string>(got->Type) : std::nullopt, tc.want) << tc.name;
  }
}

TEST(Tree, WithRequestCopiesOnlyThePath) {
  Collection c = Sample();
  // The old pointers are taken before the change, so that the checks can tell by address which
  // nodes were copied and which are shared.
  FolderPtr oldRoot = c.Root;
  FolderPtr oldUsers = c.FindFolder("users");
  FolderPtr oldAdmin = c.FindFolder("users/admin");
  RequestPtr oldX = c.FindRequest("users/admin/x.yaml").Request;
  RequestPtr oldA = c.FindRequest("a.yaml").Request;

  Request changed = *oldX;
  changed.URL = "/changed";
  auto [next, replaced] = c.WithRequest(changed);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(next.FindRequest("users/admin/x.yaml").Request->URL, "/changed");
  // The first snapshot must still return the very same request object.
  EXPECT_EQ(c.FindRequest("users/admin/x.yaml").Request, oldX);
  EXPECT_EQ(oldX->URL, "");
  EXPECT_EQ(c.Root, oldRoot);
  EXPECT_EQ(oldAdmin->Requests[0], oldX);
  EXPECT_NE(next.Root, oldRoot);
  // "users" does not hold the changed request directly, but it lies on the path and so must be a
  // new node.
  EXPECT_NE(next.FindFolder("users"), oldUsers);
  EXPECT_EQ(next.FindRequest("a.yaml").Request, oldA);                   // shared
  // The copied "users" folder still points to its old, untouched request.
  EXPECT_EQ(next.FindRequest("users/list.yaml").Request, oldUsers->Requests[0]);

  Request ghost;
  ghost.RelPath = "ghost.yaml";
  EXPECT_FALSE(c.WithRequest(ghost).second);
  Request broken;
  broken.RelPath = "broken.yaml";
  // A readable type in the replacement does not help: the stored request failed to read, so the
  // call is refused.
  broken.Type = "http";
  auto [same, ok] = c.WithRequest(broken);
  EXPECT_FALSE(ok);
  EXPECT_EQ(same.Root, c.Root);
}

TEST(Paths, PathVariables) {
  // Names are taken from the path alone: ":q" in the query and ":frag" in the fragment do not
  // count.
  EXPECT_EQ(PathVarNames("{{base}}/users/:id/posts/:postId?x=:q#:frag"), (std::vector<std::string>{"id", "postId"}));
  // A name runs to the end of its segment, so the dot belongs to it.
  EXPECT_EQ(PathVarNames("/files/:name.json"), (std::vector<std::string>{"name.json"}));
  // A repeated name is listed once, and neither ":9" nor "::y" gives a name.
  EXPECT_EQ(PathVarNames("/a/:x/b/:x/:9/::y"), (std::vector<std::string>{"x"}));

  std::vector<KV> vars = {{"id", "a/b c", false, ""}, {"empty", "{{none}}", false, ""}, {"off", "1", true, ""}};
  // The slash in the value is escaped, so "a/b c" stays one segment; the ":id" in the query is
  // left alone.
  EXPECT_EQ(ApplyPathVars("/users/:id?q=/:id", vars), "/users/a%2Fb%20c?q=/:id");
  auto resolve = [](std::string_view v) { return v == "{{none}}" ? std::string() : std::string(v); };
  // A value that resolves to empty leaves its placeholder in place, as does a disabled row.
  EXPECT_EQ(ApplyPathVars("/x/:empty/:off/:id", vars, resolve), "/x/:empty/:off/a%2Fb%20c");
  EXPECT_EQ(ApplyPathVars("/u/:id", {{"id", "$&+:=@~;,", false, ""}}), "/u/$&+:=@~%3B%2C");
  EXPECT_EQ(ApplyPathVars("/u/:id", {}), "/u/:id");

  std::vector<KV> old = {{"id", "7", true, ""}, {"old", "1", false, ""}};
  // A row whose name is gone from the URL is dropped, while the surviving one keeps its value and
  // its disabled flag.
  EXPECT_EQ(SyncPathVars("/users/:id", old), (std::vector<KV>{{"id", "7", true, ""}}));
  EXPECT_TRUE(SyncPathVars("/users", old).empty());
  EXPECT_EQ(SyncPathVars("/users/:id/:new", old), (std::vector<KV>{{"id", "7", true, ""}, {"new", "", false, ""}}));
}

TEST(Paths, QueryAndExampleRequest) {
  std::vector<KV> params = {{"page", "2", false, ""}, {"flag", "", false, ""}, {"off", "1", true, ""}, {"", "x", false, ""}};
  // An existing query is continued with "&". A parameter with an empty value is written without
  // "=", and the disabled and unnamed rows are skipped.
  EXPECT_EQ(URLWithQuery("/items?x=1", params), "/items?x=1&page=2&flag");
  EXPECT_EQ(URLWithQuery("/items", params), "/items?page=2&flag");
  EXPECT_EQ(URLWithQuery("/items", {}), "/items");

  Request r;
  r.Type = "http";
  r.URL = "/items";
  r.Params = params;
  r.Headers = {{"Accept", "a", false, ""}, {"Off", "b", true, ""}, {"", "c", false, ""}};
  r.Body = Body{};
  r.Body->Type = "none";
  collection::ExampleRequest ex = r.ExampleRequest();
  // No method was set, so GET is expected here, and POST once the type is "graphql".
  EXPECT_EQ(ex.Method, "GET");
  EXPECT_EQ(ex.URL, "/items?page=2&flag");
  EXPECT_EQ(ex.Headers, (std::vector<KV>{{"Accept", "a", false, ""}}));
  // A body of type "none" is left out altogether, although the request has the block.
  EXPECT_FALSE(ex.Body);

  r.Type = "graphql";
  r.GraphQL = GraphQL{"{ me }", " {\"id\": 1} ", "Me"};
  ex = r.ExampleRequest();
  EXPECT_EQ(ex.Method, "POST");
  ASSERT_TRUE(ex.Body);
  EXPECT_EQ(ex.Body->Type, "json");
  // The variables text is parsed, spaces around it included, and nested as an object. The
  // comparison covers the exact layout, so a change of key order or indentation fails here.
  EXPECT_EQ(ex.Body->JSON, "{\n  \"operationName\": \"Me\",\n  \"query\": \"{ me }\",\n  \"variables\": {\n    \"id\": 1\n  }\n}");
  r.GraphQL->Variables = "not json";
  r.GraphQL->OperationName = "";
  // Text that is not JSON survives as a string, and an empty operation name is omitted.
  EXPECT_EQ(r.ExampleRequest().Body->JSON, "{\n  \"query\": \"{ me }\",\n  \"variables\": \"not json\"\n}");
  r.Type = "websocket";
  EXPECT_EQ(r.ExampleRequest().Method, "");

  Example e;
  e.Body = "AAEC";
  e.BodyEncoding = "base64";
  // The explicit length is needed because the first byte is NUL and would otherwise end the
  // literal.
  EXPECT_EQ(e.BodyBytes(), std::string("\0\1\2", 3));
  e.Body = "not base64!";
  EXPECT_EQ(e.BodyBytes(), "not base64!");
  e.BodyEncoding = "";
  e.Body = "AAEC";
  EXPECT_EQ(e.BodyBytes(), "AAEC");
}

// The limit counts bytes, not characters: "a" and 99 two-byte letters make 199, and one more would
// make 201. "get-https-h-" takes 12 bytes, which leaves kMaxSlugBytes - 12 for the rest. Leading
// dashes do not use up the limit.
TEST(Paths, Slug) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"Получить пользователя (2)!", "получить-пользователя-2"},
      {"___", "untitled"},
      {"", "untitled"},
      {"my_name", "my-name"},
      {"Get User", "get-user"},
      {"Ёлка-ЖУК ２", "ёлка-жук-２"},
      // Long names (tools name requests after their addresses) are cut to fit a file name:
      // between characters, and without a "-" left at the end.
      {"GET https://h/" + std::string(600, 'a'), "get-https-h-" + std::string(kMaxSlugBytes - 12, 'a')},
      {"a" + [] { std::string s; for (int i = 0; i < 150; ++i) s += "Ж"; return s; }(),
       "a" + [] { std::string s; for (int i = 0; i < 99; ++i) s += "ж"; return s; }()},
      {std::string(kMaxSlugBytes - 1, 'x') + " y", std::string(kMaxSlugBytes - 1, 'x')},
      {"--" + std::string(kMaxSlugBytes, 'z') + "--", std::string(kMaxSlugBytes, 'z')},
  };
  for (const auto& c : cases) EXPECT_EQ(Slug(c.in), c.want) << c.in;
}

// ".." is refused as a whole component, even in "a/../b", which would end up inside the folder,
// while "a..b" is an ordinary name. Empty and "." components vanish from the joined path.
TEST(Paths, SafeJoin) {
  testing::TempDir tmp;
  std::string dir = tmp.str();
  struct Case {
    std::string rel;
    std::string want;   // joined path below dir when accepted
    std::string error;  // message when refused
  } cases[] = {
      {"", "", ""},
      {"a/./b", "/a/b", ""},
      {"a//b/", "/a/b", ""},
      {"a..b", "/a..b", ""},
      {"/etc/passwd", "", "недопустимый путь \"/etc/passwd\""},
      {std::string("a\0b", 3), "", "недопустимый путь \"a\\x00b\""},
      {"a/../b", "", "путь \"a/../b\" ведёт за пределы коллекции"},
      {"..", "", "путь \"..\" ведёт за пределы коллекции"},
  };
  for (const auto& c : cases) {
    auto got = SafeJoin(dir, c.rel);
    // An empty error marks a case that must be accepted, since an empty want is itself a valid
    // result: the folder dir.
    if (c.error.empty()) {
      ASSERT_TRUE(got.has_value()) << c.rel;
      EXPECT_EQ(*got, dir + c.want) << c.rel;
    } else {
      ASSERT_FALSE(got.has_value()) << c.rel;
      EXPECT_EQ(got.error().message(), c.error);
    }
  }

  testing::TempDir outside;
  // "out" leads to another temporary folder and "in" to a sibling below the same one, so the links
  // differ only in where they end.
  fs::create_symlink(outside.path(), tmp.path() / "out");
  fs::create_directories(tmp.path() / "real");
  fs::create_symlink("real", tmp.path() / "in");
  auto escaped = SafeJoin(dir, "out/x.yaml");
  ASSERT_FALSE(escaped.has_value());
  EXPECT_EQ(escaped.error().message(), "путь \"out/x.yaml\" ведёт за пределы коллекции");
  // The parts after the link do not exist yet; a path to a file still to be created has to be
  // accepted.
  EXPECT_TRUE(SafeJoin(dir, "in/not-yet/x.yaml").has_value());
}

}  // namespace
}  // namespace corvane::collection
