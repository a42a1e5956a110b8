// Real Postman and HAR exports published in public repositories: each imports, and nothing its
// FACTS.json lists is lost except what our format drops on purpose, named here.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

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

// How an auth type as the export writes it arrives: "noauth" is our "none"; no type inherits.
std::string authWord(const Value* v) {
  std::string t = str(v);
  return t == "noauth" ? "none" : t;
}
std::string authWord(const std::optional<collection::Auth>& a) { return a ? a->Type : ""; }

// Maps our body types back to the mode words of the facts, so json, xml and text all collapse to
// "raw". GraphQL is asked first because it is recorded on the request and not on its body. A
// request without a body gives an empty word, the same as str() gives for a missing "body_mode". A
// type not named here comes back unchanged.
std::string bodyMode(const collection::Request& r) {
  if (r.Type == "graphql") return "graphql";
  if (!r.Body) return "";
  const std::string& t = r.Body->Type;
  if (t == "json" || t == "xml" || t == "text") return "raw";
  if (t == "form") return "urlencoded";
  if (t == "multipart") return "formdata";
  if (t == "binary") return "file";
  return t;
}

// One folder or one request of the flattened tree; flatten() sets exactly one of the two pointers.
// They borrow from the imported collection, which must outlive the list. A folder's path ends with
// its own name, a request's path is that of the folder holding it and is empty at the root. The
// effective auth is filled in for requests only.
struct Flat {
  std::vector<std::string> path;
  const collection::Folder* folder = nullptr;
  const collection::Request* request = nullptr;
  std::optional<collection::Auth> effective;
};

// The tree in document order, with the authentication each request ends up with.
void flatten(const collection::Folder& f, std::vector<std::string> path, std::optional<collection::Auth> inherited,
             std::vector<Flat>& folders, std::vector<Flat>& requests) {
  for (const auto& it : f.Items()) {
    if (it.Folder) {
      auto p = path;
      p.push_back(it.Folder->Name);
      // A folder is recorded before its contents, so both lists come out parent first and can be
      // compared with the facts index by index.
      folders.push_back({p, it.Folder.get(), nullptr, {}});
      // The nearest auth wins: a folder's own one replaces the inherited one for everything below
      // it, and a request's own one replaces both. An auth that is set stops the inheritance
      // whatever its type, "none" included.
      flatten(*it.Folder, p, it.Folder->Auth ? it.Folder->Auth : inherited, folders, requests);
    } else {
      requests.push_back({path, nullptr, it.Request.get(), it.Request->Auth ? it.Request->Auth : inherited});
    }
  }
}

// The names of all rows, or of the disabled ones only.
std::vector<std::string> names(const std::vector<collection::KV>& kvs, bool onlyDisabled) {
  std::vector<std::string> out;
  for (const auto& kv : kvs) {
    if (kv.Disabled || !onlyDisabled) out.push_back(kv.Name);
  }
  return out;
}

TEST(PostmanSamples, CollectionsLoseNothing) {
  auto list = samples("postman");
  // samples() returns an empty list when the test data is absent; skipping shows that nothing was
  // compared, where an empty loop would count as a pass.
  if (list.empty()) GTEST_SKIP() << "the shared import samples are not there (CORVANE_TESTDATA)";
  for (const auto& s : list) {
    SCOPED_TRACE(s.file.string());
    auto data = base::ReadFile(s.file.string());
    // An ASSERT leaves the whole test, so a sample that cannot be read or imported also ends the
    // loop over the later ones. A failed EXPECT lets the comparison go on.
    ASSERT_TRUE(data);
    auto r = Postman(*data);
    ASSERT_TRUE(r) << r.error().message();
    const Value& f = s.facts;
    EXPECT_EQ(r->Name, str(f.get("name")));
    const Value& coll = *f.map("collection");
    EXPECT_EQ(authWord(r->Auth), authWord(coll.get("auth")));
    // flag() is false for an absent key, so the facts may leave it out when there is no script. A
    // Scripts object with an empty Pre counts as no script too.
    EXPECT_EQ(r->Scripts && !r->Scripts->Pre.empty(), coll.flag("pre_request_script"));
    EXPECT_EQ(r->Scripts && !r->Scripts->Post.empty(), coll.flag("test_script"));
    std::vector<std::string> vars;
    // Variables are compared by name and order; their values are not looked at.
    for (const auto& v : r->Variables) vars.push_back(v.Name);
    EXPECT_EQ(vars, texts(coll.list("variables")));

    std::vector<Flat> folders, requests;
    // The walk starts below the root with an empty path, so the root itself is not in the folder
    // list, and the collection's auth is the first one to be inherited.
    flatten(r->Root, {}, r->Auth, folders, requests);
    const Value* wantFolders = f.list("folders");
    // The sizes must agree before the loop, since one index runs through both lists.
    ASSERT_EQ(folders.size(), wantFolders->items.size());
    for (size_t i = 0; i < folders.size(); ++i) {
      const Value& w = wantFolders->items[i];
      const auto& got = *folders[i].folder;
      EXPECT_EQ(folders[i].path, texts(w.list("path")));
      EXPECT_EQ(authWord(got.Auth), authWord(w.get("auth"))) << got.Name;
      EXPECT_EQ(got.Scripts && !got.Scripts->Pre.empty(), w.flag("pre_request_script")) << got.Name;
      EXPECT_EQ(got.Scripts && !got.Scripts->Post.empty(), w.flag("test_script")) << got.Name;
      // Only requests directly in the folder count: with two of its own and a subfolder holding
      // three, the number is 2. Numbers in a Value are doubles, hence the cast.
      EXPECT_EQ(static_cast<double>(got.Requests.size()), w.get("requests")->number) << got.Name;
    }

    const Value* wantRequests = f.list("requests");
    ASSERT_EQ(requests.size(), wantRequests->items.size());
    for (size_t i = 0; i < requests.size(); ++i) {
      const Value& w = wantRequests->items[i];
      const auto& got = *requests[i].request;
      SCOPED_TRACE(got.Name);
      EXPECT_EQ(requests[i].path, texts(w.list("folder")));
      EXPECT_EQ(got.Name, str(w.get("name")));
      EXPECT_EQ(got.Method, str(w.get("method")));
      EXPECT_EQ(got.URL, splitURL(str(w.get("url"))).base);
      EXPECT_EQ(bodyMode(got), str(w.get("body_mode")));
      // Own and effective auth are separate facts. A request without auth inside a bearer folder
      // gives "" here and "bearer" on the next line, so both a lost inheritance and an auth
      // wrongly copied onto the request show up.
      EXPECT_EQ(authWord(got.Auth), authWord(w.get("auth")));
      EXPECT_EQ(authWord(requests[i].effective), authWord(w.get("effective_auth")));
      EXPECT_EQ(got.Scripts && !got.Scripts->Pre.empty(), w.flag("pre_request_script"));
      EXPECT_EQ(got.Scripts && !got.Scripts->Post.empty(), w.flag("test_script"));
      EXPECT_EQ(static_cast<double>(got.Examples.size()), w.get("examples")->number);
      // With false, names() returns every row, disabled ones included, so the "headers" fact has
      // to list those as well; the next line then checks which of them are disabled. The query
      // parameters follow the same pattern.
      EXPECT_EQ(names(got.Headers, false), texts(w.list("headers")));
      EXPECT_EQ(names(got.Headers, true), texts(w.list("disabled_headers")));
      EXPECT_EQ(names(got.Params, false), texts(w.list("query")));
      EXPECT_EQ(names(got.Params, true), texts(w.list("disabled_query")));
      std::vector<std::string> pathVars;
      for (const auto& p : got.PathVars) pathVars.push_back(p.Name);
      EXPECT_EQ(pathVars, texts(w.list("path_variables")));
      // Checked only where the facts have the key. The rows are in Form for a "form" body and in
      // Multipart otherwise.
      if (const Value* n = w.get("form_fields")) {
        ASSERT_TRUE(got.Body);
        const auto& fields = got.Body->Type == "form" ? got.Body->Form : got.Body->Multipart;
        EXPECT_EQ(static_cast<double>(fields.size()), n->number);
        double files = 0;
        // Each comparison adds 0 or 1; the sum is a double to match the number in the facts, where
        // a missing "form_file_fields" stands for 0.
        for (const auto& fl : fields) files += fl.Type == "file";
        EXPECT_EQ(files, w.get("form_file_fields") ? w.get("form_file_fields")->number : 0);
      }
      // bodyMode() has reduced json and xml to "raw", so this is where the language itself is
      // verified. Other languages are not compared.
      if (std::string lang = str(w.get("raw_language")); lang == "json" || lang == "xml") {
        ASSERT_TRUE(got.Body);
        EXPECT_EQ(got.Body->Type, lang);
      }
    }
  }
}

TEST(PostmanSamples, EnvironmentsLoseNothing) {
  auto list = samples("postman-env");
  if (list.empty()) GTEST_SKIP() << "the shared import samples are not there (CORVANE_TESTDATA)";
  for (const auto& s : list) {
    SCOPED_TRACE(s.file.string());
    auto data = base::ReadFile(s.file.string());
    ASSERT_TRUE(data);
    auto r = PostmanEnv(*data);
    ASSERT_TRUE(r) << r.error().message();
    // One environment export makes exactly one environment, and the lines below rely on element 0
    // being there.
    ASSERT_EQ(r->Environments.size(), 1u);
    const auto& env = r->Environments[0];
    EXPECT_EQ(env.Name, str(s.facts.get("name")));
    const Value* values = s.facts.list("values");
    ASSERT_EQ(env.Variables.size(), values->items.size());
    for (size_t i = 0; i < values->items.size(); ++i) {
      const Value& w = values->items[i];
      EXPECT_EQ(env.Variables[i].Name, str(w.get("key")));
      // The facts record whether a value is present, not the value, so only emptiness is compared.
      EXPECT_EQ(!env.Variables[i].Value.empty(), w.flag("has_value")) << env.Variables[i].Name;
      // A missing type reads as "", which must give a variable that is not secret.
      EXPECT_EQ(env.Variables[i].Secret, str(w.get("type")) == "secret");
    }
  }
}

// The fact entries a request of the result must account for: every kept exchange is a request
// of its origin, and each of its first five distinct statuses an example. What is not there
// must be a static file, the only kind of entry these browser captures leave out.
TEST(HARSamples, CapturesLoseNothing) {
  auto list = samples("har");
  if (list.empty()) GTEST_SKIP() << "the shared import samples are not there (CORVANE_TESTDATA)";
  for (const auto& s : list) {
    SCOPED_TRACE(s.file.string());
    auto data = base::ReadFile(s.file.string());
    ASSERT_TRUE(data);
    auto r = HAR(*data);
    ASSERT_TRUE(r) << r.error().message();

    std::map<std::string, const collection::Request*> byKey;  // method and full address
    // Looks at the requests directly in the folder, which is enough for the root plus one level of
    // folders. When two requests share a key, the later one stays in the map.
    auto index = [&](const collection::Folder& f) {
      for (const auto& q : f.Requests) {
        std::string url = q->URL;
        if (url.starts_with("{{baseUrl}}")) url = r->Variables.at(0).Value + url.substr(11);
        byKey[q->Method + " " + collection::URLWithQuery(url, q->Params)] = q.get();
      }
    };
    index(r->Root);
    std::set<std::string> folderNames;
    for (const auto& f : r->Root.Folders) {
      index(*f);
      folderNames.insert(f->Name);
    }

    int64_t skipped = 0;
    std::set<std::string> origins;
    for (const Value& e : s.facts.list("entries")->items) {
      const std::string method = str(e.get("method")), url = str(e.get("url"));
      auto u = base::ParseURL(url);
      ASSERT_TRUE(u) << url;
      // Our key is the address as written; the query pairs come back decoded and re-joined.
      SplitURL split = splitURL(url);
      auto it = byKey.find(method + " " + collection::URLWithQuery(split.base, split.query));
      if (it == byKey.end()) {
        const std::string mime = base::ToLower(str(e.get("mime")));
        const std::string path = base::ToLower(u->path);
        // Type and path are lowercased above, so case does not matter. "javascript" may stand
        // anywhere in the type, while "text/css" must be the whole of it; a stylesheet type with
        // parameters still passes if the path ends in ".css".
        const bool staticFile = mime.starts_with("image/") || mime.starts_with("font/") || mime == "text/css" ||
                                mime.find("javascript") != std::string::npos || path.ends_with(".css") ||
                                path.ends_with(".js");
        EXPECT_TRUE(staticFile) << "lost: " << method << " " << url;
        ++skipped;
        continue;
      }
      // Reached only by entries that were kept: an origin whose entries were all left out has no
      // folder and must not be counted.
      origins.insert(u->scheme + "://" + u->host);
      const int64_t status = static_cast<int64_t>(e.get("status")->number);
      bool seen = false;
      for (const auto& ex : it->second->Examples) seen |= ex.Status == status;
      // Below five examples the cap has not been reached, so this status must be among them. At
      // five it may be a sixth distinct status that was rightly dropped. A status below 1 is not
      // checked.
      if (status >= 1 && it->second->Examples.size() < 5) {
        EXPECT_TRUE(seen) << "no example " << status << " for " << url;
      }
    }
    // One origin is the root, each other one a folder named after its host.
    EXPECT_EQ(folderNames.size() + (origins.empty() ? 0 : 1), origins.size());
    // The warning must carry the exact count: three entries without a request need the text with 3
    // in it, and a different number fails the search.
    if (skipped) {
      EXPECT_NE(std::find(r->Warnings.begin(), r->Warnings.end(),
                          i18n::Tf("Пропущено статических файлов и preflight-запросов: %d", skipped)),
                r->Warnings.end());
    }
  }
}

}  // namespace
}  // namespace corvane::importer
