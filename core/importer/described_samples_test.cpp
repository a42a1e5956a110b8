// Real OpenAPI, Swagger and Insomnia files published in public repositories: each imports, and
// nothing its FACTS.json lists is lost except what our format drops on purpose, named here.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <cstdio>
#include <functional>

#include "core/base/fsutil.h"
#include "core/base/text.h"
#include "core/importer/internal.h"
#include "core/importer/testsupport.h"
#include "testing/tempdir.h"

namespace corvane::importer {
namespace {

namespace fs = std::filesystem;

using testsupport::samples;
using testsupport::texts;

// The address an operation's path template becomes: names in braces as path variables,
// anything else as a template variable.
std::string addressOf(std::string_view path) {
  std::string out = "{{baseUrl}}";
  for (size_t i = 0; i < path.size(); ++i) {
    // The search starts two characters on, so there is at least one character between the braces
    // and inner[0] can be read. A brace that is never closed is copied as it stands.
    size_t end = path[i] == '{' ? path.find('}', i + 2) : std::string_view::npos;
    if (end == std::string_view::npos) {
      out += path[i];
      continue;
    }
    std::string inner(path.substr(i + 1, end - i - 1));
    bool name = (std::isalpha(static_cast<unsigned char>(inner[0])) || inner[0] == '_') &&
                inner.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.-") ==
                    std::string::npos;
    out += name ? ":" + inner : "{{" + inner + "}}";
    // Continues at the closing brace, which the loop's own step then passes over.
    i = end;
  }
  return out;
}

TEST(OpenAPISamples, OperationsLoseNothing) {
  auto list = samples("openapi");
  if (list.empty()) GTEST_SKIP() << "the shared import samples are not there (CORVANE_TESTDATA)";
  for (const auto& s : list) {
    SCOPED_TRACE(s.file.string());
    auto data = base::ReadFile(s.file.string());
    ASSERT_TRUE(data);
    auto r = OpenAPI(*data);
    ASSERT_TRUE(r) << r.error().message();
    const Value& f = s.facts;
    EXPECT_EQ(r->Name, str(f.get("title")));
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(r->Warnings.empty()) << r->Warnings.front();

    // (folder, method, address) of every imported request.
    std::multiset<std::tuple<std::string, std::string, std::string>> got;
    // A multiset keeps duplicates, so an operation imported twice does not hide behind one
    // expected entry. Requests directly in the root get an empty folder name, the same as
    // operations without a tag on the expected side.
    for (const auto& q : r->Root.Requests) got.emplace("", q->Method, q->URL);
    for (const auto& folder : r->Root.Folders) {
      for (const auto& q : folder->Requests) got.emplace(folder->Name, q->Method, q->URL);
    }
    const Value* ops = f.list("operations");
    ASSERT_TRUE(ops);
    std::multiset<std::tuple<std::string, std::string, std::string>> want;
    for (const Value& op : ops->items) {
      // A request stands in the folder of its first tag only: our tree holds an item once.
      std::vector<std::string> tags = texts(op.list("tags"));
      want.emplace(tags.empty() ? "" : tags[0], str(op.get("method")), addressOf(str(op.get("path"))));
    }
    EXPECT_EQ(got, want);
    // Webhooks are calls the API makes to its clients, not requests a client sends: not imported.
    EXPECT_EQ(r->Stats().Requests, static_cast<int64_t>(ops->items.size()));

    std::string host = str(f.get("host"));
    if (!host.empty()) {
      // The first variable must hold the server address, the one that {{baseUrl}} in the request
      // addresses stands for.
      EXPECT_TRUE(r->Variables[0].Value.find(host) != std::string::npos) << r->Variables[0].Value;
    }
    // One of the description's security schemes becomes the collection authorization.
    const Value* schemes = f.map("security_schemes");
    // A description without security schemes makes no demand on the authorization.
    if (schemes && !schemes->members.empty()) {
      std::set<std::string> words = {"apikey", "basic", "bearer", "oauth2"};
      ASSERT_TRUE(r->Auth) << "no authorization from " << str(*schemes);
      EXPECT_TRUE(words.contains(r->Auth->Type)) << r->Auth->Type;
    }
  }
}

// The request is borrowed from the import result, so these entries are usable only while that
// result lives.
struct InsFlat {
  std::string path;  // folder names joined by "/"
  const collection::Request* request;
};

// Goes down through the subfolders first and adds the folder's own requests afterwards. Two
// folders with the same path leave just the later one in the map, but the requests of both are
// kept. The root itself is not entered in the map; its requests get an empty path.
void flatten(const collection::Folder& f, const std::string& path, std::map<std::string, const collection::Folder*>& folders,
             std::vector<InsFlat>& requests) {
  for (const auto& sub : f.Folders) {
    std::string p = path.empty() ? sub->Name : path + "/" + sub->Name;
    folders[p] = sub.get();
    flatten(*sub, p, folders, requests);
  }
  for (const auto& q : f.Requests) requests.push_back({path, q.get()});
}

// Must build paths just as flatten does, since the results are used to look up its keys: {"A",
// "B"} gives A/B, and an empty list gives the root's empty path.
std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

// Disabled entries are listed too, so a parameter that is switched off still counts as kept.
std::vector<std::string> names(const std::vector<collection::KV>& kvs) {
  std::vector<std::string> out;
  for (const auto& kv : kvs) out.push_back(kv.Name);
  return out;
}

TEST(InsomniaSamples, ExportsLoseNothing) {
  auto list = samples("insomnia");
  if (list.empty()) GTEST_SKIP() << "the shared import samples are not there (CORVANE_TESTDATA)";
  // Untranslated template tags are looked for in the warning texts below, which are read in
  // English.
  i18n::SetLanguage("en");
  for (const auto& s : list) {
    SCOPED_TRACE(s.file.string());
    auto data = base::ReadFile(s.file.string());
    ASSERT_TRUE(data);
    auto r = Insomnia(*data);
    ASSERT_TRUE(r) << r.error().message();
    const Value& f = s.facts;
    // One workspace names the collection; its own folder level is the collection root.
    std::vector<std::string> workspaces = texts(f.list("workspaces"));
    // With several workspaces there is no single name to expect, so the name is checked only for
    // one.
    if (workspaces.size() == 1) {
      EXPECT_EQ(r->Name, workspaces[0]);
    }
    if (f.get("name")) {
      EXPECT_EQ(r->Name, str(f.get("name")));
    }

    std::map<std::string, const collection::Folder*> folders;
    std::vector<InsFlat> requests;
    flatten(r->Root, "", folders, requests);
    for (const Value& w : f.list("folders")->items) {
      auto it = folders.find(join(texts(w.list("path"))));
      ASSERT_NE(it, folders.end()) << str(w);
      std::string auth = str(w.get("auth"));
      // An absent or inherited authorization in the facts sets no expectation here; an explicit
      // one must arrive with the same type.
      if (!auth.empty() && auth != "inherit") {
        ASSERT_TRUE(it->second->Auth) << it->first;
        EXPECT_EQ(it->second->Auth->Type, auth) << it->first;
      }
      // No script object and an empty pre-request script both count as having none.
      EXPECT_EQ(it->second->Scripts && !it->second->Scripts->Pre.empty(), w.flag("pre_request_script")) << it->first;
    }

    const Value* want = f.list("requests");
    ASSERT_EQ(requests.size(), want->items.size());
    // Marks imported requests that already have a partner. Two requests of the same name in the
    // same folder then need two imported ones, instead of both matching the first.
    std::vector<bool> used(requests.size(), false);
    for (const Value& w : want->items) {
      std::string path = join(texts(w.list("folder"))), name = str(w.get("name"));
      // A request with a blank name is imported as "Request", so the expected name has to follow
      // before the search.
      if (base::TrimSpace(name).empty()) name = "Request";
      auto it = std::find_if(requests.begin(), requests.end(), [&](const InsFlat& g) {
        // The element's distance from the start of the vector is its index in used. This works
        // because find_if hands over references into the vector, not copies.
        return !used[&g - requests.data()] && g.path == path && g.request->Name == name;
      });
      ASSERT_NE(it, requests.end()) << path << " / " << name;
      used[it - requests.begin()] = true;
      const auto& q = *it->request;
      std::string method = base::ToUpper(str(w.get("method")));
      // The facts may hold the method in any case or leave it empty; it is expected in capitals,
      // and as GET when empty.
      EXPECT_EQ(q.Method, method.empty() ? "GET" : method) << name;
      std::vector<std::string> params = names(q.Params), headers = names(q.Headers);
      // Parameters and headers are checked one way only: each one in the facts must be there, and
      // extra ones are accepted.
      for (const std::string& p : texts(w.list("parameters"))) {
        EXPECT_NE(std::find(params.begin(), params.end(), p), params.end()) << name << ": parameter " << p;
      }
      for (const std::string& h : texts(w.list("headers"))) {
        EXPECT_NE(std::find(headers.begin(), headers.end(), h), headers.end()) << name << ": header " << h;
      }
      std::string auth = str(w.get("auth"));
      // A disabled authorization overrides its type: the request must say "none" outright,
      // whatever kind the export names.
      if (w.flag("auth_disabled")) {
        EXPECT_EQ(q.Auth->Type, "none") << name;
      } else if (!auth.empty() && auth != "inherit") {
        ASSERT_TRUE(q.Auth) << name;
        // A bearer authorization may also arrive as apikey; any other type must match exactly.
        EXPECT_TRUE(q.Auth->Type == auth || (auth == "bearer" && q.Auth->Type == "apikey")) << name;
      }
      EXPECT_EQ(q.Scripts && !q.Scripts->Pre.empty(), w.flag("pre_request_script")) << name;
      EXPECT_EQ(q.Scripts && !q.Scripts->Post.empty(), w.flag("after_response_script")) << name;
      // Every template tag is translated or reported.
      for (const std::string& tag : texts(w.list("template_tags"))) {
        // These tags are not expected to leave a warning, so there is nothing to look for. The
        // rest must be named in at least one warning.
        if (tag == "uuid" || tag == "now" || tag == "timestamp" || tag == "faker") continue;
        // The response tag is reported in parentheses, unlike the others, so its search text
        // differs.
        std::string needle = tag == "response" ? "({% response %})" : "{% " + tag + " %}";
        EXPECT_TRUE(std::any_of(r->Warnings.begin(), r->Warnings.end(),
                                [&](const std::string& t) { return t.find(needle) != std::string::npos; }))
            << name << ": tag " << tag;
      }
    }

    std::set<std::string> vars;
    for (const auto& v : r->Variables) vars.insert(v.Name);
    for (const Value& env : f.list("base_environments")->items) {
      for (const std::string& key : texts(env.list("keys"))) {
        // A nested value becomes dotted names below its key.
        auto it = vars.lower_bound(key);
        // lower_bound finds the first name that is not less than the key. For the key account that
        // is account itself or, when the value was nested and nothing sorts between, a name such
        // as account.password. The dot in the prefix keeps accounts from passing for account.
        EXPECT_TRUE(it != vars.end() && (*it == key || it->starts_with(key + "."))) << key;
      }
    }
    const Value* subs = f.list("sub_environments");
    // With equal counts, finding each expected environment by name also leaves little room for one
    // nobody asked for.
    ASSERT_EQ(r->Environments.size(), subs->items.size());
    for (const Value& env : subs->items) {
      auto e = std::find_if(r->Environments.begin(), r->Environments.end(),
                            [&](const collection::Environment& x) { return x.Name == str(env.get("name")); });
      ASSERT_NE(e, r->Environments.end()) << str(env.get("name"));
      for (const std::string& key : texts(env.list("keys"))) {
        // The variables here are a plain list in their own order, so each is tried against the key
        // instead of searching a sorted set.
        EXPECT_TRUE(std::any_of(e->Variables.begin(), e->Variables.end(), [&](const collection::Variable& v) {
          return v.Name == key || v.Name.starts_with(key + ".");
        })) << key;
      }
    }
  }
  i18n::SetLanguage("ru");
}

}  // namespace
}  // namespace corvane::importer

namespace corvane::importer {
namespace {

// The body kind the reader must choose for an operation as swagger-parser resolves it.
std::string expectedBody(const Value& op) {
  // A list of media types decides the matter alone, and parameters are looked at only without one.
  // The outer loop runs over the kinds, so their order is the priority: with both
  // multipart/form-data and application/json on offer the answer is json, wherever each stands in
  // the list. Matching is on parts of the name, which lets application/problem+json count as json.
  if (const Value* media = op.list("media")) {
    std::vector<std::string> names = texts(media);
    std::sort(names.begin(), names.end());
    const std::vector<std::pair<std::string, std::function<bool(const std::string&)>>> tests = {
        {"json", [](const std::string& n) { return n.find("json") != std::string::npos; }},
        {"form", [](const std::string& n) { return n.find("x-www-form-urlencoded") != std::string::npos; }},
        {"multipart", [](const std::string& n) { return n.find("multipart") != std::string::npos; }},
        {"xml", [](const std::string& n) { return n.find("xml") != std::string::npos; }},
        {"text", [](const std::string& n) { return n.starts_with("text/"); }},
    };
    for (const auto& [kind, test] : tests) {
      for (const std::string& n : names) {
        if (test(base::ToLower(n))) return kind;
      }
    }
    // Media types that match none of the kinds, such as application/octet-stream, mean that no
    // body is expected.
    return "";
  }
  std::string kind;
  for (const Value& p : op.list("params")->items) {
    std::string in = str(p.get("in"));
    if (in == "body") kind = "json";
    // One file field makes the whole form multipart, and later plain fields do not undo it: text,
    // file, text goes form, multipart, multipart. A body parameter wins over form fields in either
    // order.
    if (in == "formData" && kind != "json") kind = kind == "multipart" || str(p.get("type")) == "file" ? "multipart" : "form";
  }
  return kind;
}

std::string nodeModules() { return CORVANE_IMPORTER_OPENAPI_NODE_MODULES; }

// The shared API's descriptions and every published one, read by swagger-parser: the same
// operations, merged parameters and request media types as ours.
TEST(OpenAPIOracle, SameOperationsAsSwaggerParser) {
  if (!fs::exists(fs::path(nodeModules()) / "@apidevtools" / "swagger-parser")) {
    GTEST_SKIP() << "swagger-parser is not installed (run scripts/setup)";
  }
  // Asks the shell to run node and looks only at the exit status, so a machine without it skips
  // the test instead of failing.
  if (::system("node --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  std::vector<fs::path> files;
  const fs::path own = fs::path(CORVANE_IMPORTER_TESTDATA) / "shared-api" / "openapi";
  for (const char* name : {"bookshelf.openapi30.yaml", "bookshelf.openapi31.yaml", "bookshelf.swagger20.json"}) {
    files.push_back(own / name);
  }
  // Adds nothing when the shared samples are absent; the three descriptions above are still
  // compared.
  for (const auto& s : samples("openapi")) files.push_back(s.file);
  // The published file declares a query parameter of type object, which Swagger 2.0 does not
  // allow; swagger-parser still dereferences it, and that reading is compared.
  const std::set<std::string> invalid = {"a_bit_of_everything.swagger.json"};

  // The script gets the module directory first and then the files to read, in single quotes so
  // that blanks in a path do not split it.
  std::string command = "node '" + std::string(CORVANE_IMPORTER_OPENAPIJS) + "/deref.mjs' '" + nodeModules() + "'";
  for (const auto& f : files) command += " '" + f.string() + "'";
  // Gives the child an empty standard input, so it cannot wait for or use up the input of the test
  // run.
  command += " </dev/null";
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  char buf[65536];
  // Reads until the child closes its end. This has to come before pclose: a child with more output
  // than the pipe holds would otherwise not be able to finish writing.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, n);
  // pclose waits for the child and returns its status; anything but zero means the output cannot
  // be relied on.
  ASSERT_EQ(::pclose(pipe), 0) << output;
  auto parsed = ParseJSONValue(output);
  ASSERT_TRUE(parsed && parsed->isList()) << output;
  // Entries are paired with files by position from here on, so the counts must agree before any
  // indexing.
  ASSERT_EQ(parsed->items.size(), files.size());

  for (size_t i = 0; i < files.size(); ++i) {
    const std::string name = files[i].filename().string();
    SCOPED_TRACE(name);
    const Value& entry = parsed->items[i];
    ASSERT_TRUE(entry.flag("ok")) << str(entry.get("error"));
    // Being readable and being valid are separate answers: a file in the invalid set must be
    // reported as invalid, and still goes through the full comparison below.
    EXPECT_EQ(entry.flag("valid"), !invalid.contains(name)) << str(entry.get("problem"));
    auto data = base::ReadFile(files[i].string());
    ASSERT_TRUE(data);
    auto r = OpenAPI(*data);
    ASSERT_TRUE(r) << r.error().message();

    // Keyed by method and address, so two requests with the same pair would leave one entry and
    // show up in the count below.
    std::map<std::pair<std::string, std::string>, const collection::Request*> ours;
    for (const auto& q : r->Root.Requests) ours[{q->Method, q->URL}] = q.get();
    for (const auto& folder : r->Root.Folders) {
      for (const auto& q : folder->Requests) ours[{q->Method, q->URL}] = q.get();
    }
    const Value* ops = entry.list("ops");
    ASSERT_TRUE(ops);
    EXPECT_EQ(ours.size(), ops->items.size());
    for (const Value& op : ops->items) {
      std::string method = str(op.get("method")), path = str(op.get("path"));
      SCOPED_TRACE(method + " " + path);
      // The expected address goes through the same template rewriting as in the test above,
      // because the keys hold imported addresses and not raw paths.
      auto it = ours.find({method, addressOf(path)});
      ASSERT_NE(it, ours.end());
      const collection::Request& q = *it->second;
      std::string body = expectedBody(op);
      // A request without a body counts as the empty kind, the value expectedBody returns for
      // none.
      EXPECT_EQ(q.Body ? q.Body->Type : "", body);
      size_t queries = 0, headers = 0;
      for (const Value& p : op.list("params")->items) {
        std::string in = str(p.get("in")), pname = str(p.get("name"));
        bool required = p.flag("required");
        // Null for the other places a parameter can stand in. Body and form fields are already
        // covered by expectedBody.
        const std::vector<collection::KV>* list = in == "query" ? &q.Params : in == "header" ? &q.Headers : nullptr;
        if (list) {
          (in == "query" ? queries : headers)++;
          auto kv = std::find_if(list->begin(), list->end(), [&](const collection::KV& k) { return k.Name == pname; });
          ASSERT_NE(kv, list->end()) << in << " " << pname;
          // An optional parameter is imported switched off, so that the request as imported sends
          // only what the description requires.
          EXPECT_EQ(kv->Disabled, !required) << in << " " << pname;
        } else if (in == "path") {
          // A path name that addressOf turns into :name is found among the request's path
          // variables; one that becomes {{name}} is looked for among the collection's variables.
          bool placed = std::any_of(q.PathVars.begin(), q.PathVars.end(), [&](const auto& v) { return v.Name == pname; }) ||
                        std::any_of(r->Variables.begin(), r->Variables.end(), [&](const auto& v) { return v.Name == pname; });
          EXPECT_TRUE(placed) << "path " << pname;
        }
      }
      // Each described query parameter was found above, so an equal count means that the importer
      // added none of its own.
      EXPECT_EQ(q.Params.size(), queries);
      // The reader adds Content-Type for a JSON body chosen from a request body's media types.
      EXPECT_EQ(q.Headers.size(), headers + (body == "json" && op.list("media") ? 1 : 0));
    }
  }
}

}  // namespace
}  // namespace corvane::importer
