// Detecting formats and loading from text, files, folders and addresses: one table over every
// published sample and pasted texts, the Path then WriteNew round trip, and downloads from
// loopback servers.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "core/base/fsutil.h"
#include "core/base/text.h"
#include "core/collection/collection.h"
#include "core/i18n/i18n.h"
#include "core/importer/internal.h"
#include "core/importer/testsupport.h"
#include "core/netcfg/netcfg.h"
#include "testing/certs.h"
#include "testing/process.h"
#include "testing/proxy.h"
#include "testing/server.h"
#include "testing/tempdir.h"

namespace corvane::importer {
namespace {

namespace fs = std::filesystem;

// One published sample as the table tests walk it; which function loads it depends on whether path
// is a file or a folder.
struct Sample {
  std::string format;  // the folder it sits in
  fs::path path;       // a file, or the Bruno collection folder
  // What the sample is known to contain, as loose JSON-like data. The Bruno facts test reads it;
  // the detection and loading tests need only format and path.
  Value facts;
};

// Gathers the samples of six formats in a fixed order. When the list is empty, the tests that
// depend on it skip themselves; cURL samples are not here, since they share one text file split by
// curlCommands.
std::vector<Sample> allSamples() {
  std::vector<Sample> out;
  for (std::string format : {"bruno", "har", "insomnia", "openapi", "postman", "postman-env"}) {
    for (auto& s : testsupport::samples(format)) out.push_back({format, s.file, std::move(s.facts)});
  }
  return out;
}

// Each command of the cURL sample file on its own.
std::vector<std::string> curlCommands() {
  // A line beginning with "# " is a heading that closes the command before it and is itself
  // dropped. Other lines are collected with their line breaks, so a command spread over several
  // lines stays whole.
  std::vector<std::string> out;
  auto root = testing::TestdataDir();
  auto text = base::ReadFile((root / "import-samples" / "curl" / "commands.txt").string());
  // Without the test data the list is empty, which the count check in Detect.EverySample would
  // notice.
  if (root.empty() || !text) return out;
  std::string cur;
  size_t pos = 0;
  // pos may equal the size: a text ending in a line break still yields one last, empty line. The
  // loop ends when no further line break is found.
  while (pos <= text->size()) {
    size_t nl = text->find('\n', pos);
    std::string line = text->substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (line.starts_with("# ")) {
      // Blank pieces are not commands; the first heading, for one, has nothing before it.
      if (!base::TrimSpace(std::string_view(cur)).empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += line + "\n";
    }
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  // No heading follows the last command, so it is added here.
  if (!base::TrimSpace(std::string_view(cur)).empty()) out.push_back(cur);
  return out;
}

// Three sources in turn: the published samples, the hand-written exports and the single cURL
// commands. Each must be told by Detect, or by DetectDir where the sample is a folder.
TEST(Detect, EverySample) {
  auto list = allSamples();
  if (list.empty()) GTEST_SKIP() << "the shared import samples are not there (CORVANE_TESTDATA)";
  for (const Sample& s : list) {
    SCOPED_TRACE(s.path.string());
    if (s.format == "bruno") {
      EXPECT_EQ(DetectDir(s.path.string()), "bruno");
      continue;
    }
    auto data = base::ReadFile(s.path.string());
    ASSERT_TRUE(data);
    std::string_view text = *data;
    // Detect takes marked text for something other than JSON, so the mark is removed here just as
    // Path and URL do it.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    EXPECT_EQ(Detect(s.path.filename().string(), text), s.format);
  }
  // The hand-written exports of the shared API, as each reader's tests use them.
  fs::path shared = fs::path(CORVANE_IMPORTER_TESTDATA) / "shared-api";
  for (std::string format : {"postman", "har", "insomnia", "openapi"}) {
    for (const auto& e : fs::directory_iterator(shared / format)) {
      if (!e.is_regular_file()) continue;
      std::string name = e.path().filename().string();
      std::string want = format;
      // The postman folder holds environment exports beside collections; their file names tell
      // which answer is expected.
      if (name.ends_with("postman_environment.json")) want = "postman-env";
      EXPECT_EQ(Detect(name, *base::ReadFile(e.path().string())), want) << e.path();
    }
  }
  EXPECT_EQ(Detect("curl.txt", *base::ReadFile((shared / "curl.txt").string())), "");  // a list with comments

  auto commands = curlCommands();
  // Guards the loop below, which would pass without checking anything if the splitting returned an
  // empty list.
  EXPECT_GT(commands.size(), 10u);
  for (const std::string& c : commands) EXPECT_EQ(Detect("pasted", c), "curl") << c;
}

// Small texts that pin down one rule each, above all which format wins when a text fits several.
TEST(Detect, PastedTexts) {
  struct Case {
    std::string name, data, want;
  };
  // Each row is a file name, the text and the expected format, empty for none. Rows that fit two
  // formats fix the order: a log with entries beside an openapi member is har, and x.bru holding a
  // curl command is curl. Neighbouring rows show the limits, such as values as a list against
  // values as an object.
  const Case cases[] = {
      {"pasted", "  \n CURL https://x", "curl"},
      {"pasted", "curl.exe https://x", "curl"},
      {"pasted", "curl\thttps://x", ""},
      {"pasted", "\u00a0curl\u00a0https://x", "curl"},  // blanks copied from documentation
      {"pasted", "Curl.exe\u00a0-X POST https://x", "curl"},
      {"Get user.BRU", "{\"item\": []}", "bruno-request"},
      {"x.bru", "curl https://x", "curl"},
      {"pasted", "{\"log\": {\"entries\": []}, \"openapi\": \"3.0.0\"}", "har"},
      {"pasted", "{\"log\": {}}", ""},
      {"pasted", "{\"info\": {\"_postman_id\": \"1\"}}", "postman"},
      {"pasted", "{\"info\": {\"schema\": \"https://schema.getpostman.com/json/collection/v2.1.0/collection.json\"}}",
       "postman"},
      {"pasted", "{\"item\": 1}", "postman"},
      {"pasted", "{\"values\": []}", "postman-env"},
      {"pasted", "{\"values\": {}}", ""},
      {"pasted", "{\"collection\": {\"info\": {}, \"item\": []}}", ""},
      {"pasted", "{\"__export_format\": 4}", "insomnia"},
      {"pasted", "{\"_type\": \"export\"}", "insomnia"},
      {"pasted", "{\"type\": \"collection.insomnia.rest/5.0\"}", "insomnia"},
      {"pasted", "{\"swagger\": \"2.0\"}", "openapi"},
      {"pasted", "null", ""},
      {"pasted", "[{\"openapi\": 1}]", ""},  // not an object: the text tests, and "openapi" has no colon
      {"pasted", "[\"openapi:\"]", "openapi"},
      {"pasted", "info:\n  description: \"not a swagger: file\"\n", "openapi"},
      {"pasted", "schema_version: 1\ntype: 'collection.insomnia.rest/5.0'\n", "insomnia"},
      {"pasted", "type: \"environment.insomnia.rest/5.0\"", "insomnia"},
      {"pasted", "a: 1\n  type: collection.insomnia.rest/5.0", ""},
      {"pasted", "type: collection.insomnia.rest/4", ""},
      // A v4 export as YAML, design documents included, is Insomnia as its JSON form is.
      {"pasted", "_type: export\n__export_format: 4\nresources:\n- _type: api_spec\n  contents: 'openapi: 3.0.0'\n",
       "insomnia"},
      {"pasted", "__export_format: 4\n_type: other\ncontents: 'openapi: 3.0.0'\n", "openapi"},
      {"pasted", "_type: export\n__export_format: 3\n", ""},
      {"pasted", "doc:\n  _type: export\n  __export_format: 4\n", ""},
      {"pasted", "\xEF\xBB\xBF{\"item\": []}", ""},  // a mark that File keeps is not JSON
      {"pasted", "hello", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Detect(c.name, c.data), c.want) << c.data;
}

// Checks that File passes each text to the right reader, and builds the result itself for a single
// Bruno request.
TEST(File, DispatchAndErrors) {
  // The name carries a folder and an upper-case extension. Both have to vanish from the
  // collection's name, while the request is named by its meta block.
  auto r = File("dir/Get user.BRU", "meta {\n  name: One\n}\nget {\n  url: http://x/a/:id\n}\n");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Format, "bruno");
  EXPECT_EQ(r->Name, "Get user");
  EXPECT_EQ(r->Root.Name, "Get user");
  ASSERT_EQ(r->Root.Requests.size(), 1u);
  EXPECT_EQ(r->Root.Requests[0]->Name, "One");
  // The address holds one path parameter, :id, which arrives as a collection variable.
  EXPECT_EQ(r->Variables.size(), 1u);
  EXPECT_EQ(r->Warnings.size(), 1u);

  auto c = File("pasted", "curl https://example.com/a");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Format, "curl");
  auto env = File("pasted", "{\"name\": \"E\", \"values\": []}");
  ASSERT_TRUE(env);
  EXPECT_EQ(env->Format, "postman-env");

  // File does not strip the mark; its callers do. The text therefore fails the JSON step, matches
  // none of the text searches and ends in the general error.
  auto bad = File("pasted", "\xEF\xBB\xBF{\"item\": []}");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(),
            i18n::T("не удалось определить формат: поддерживаются Postman (v2.0/v2.1), окружение Postman, OpenAPI 3 / "
                    "Swagger 2, Insomnia (v4/v5), HAR, cURL, Bruno"));
}

TEST(Path, FilesAndFolders) {
  testing::TempDir tmp;
  // The same kind of marked text that File refuses loads through Path, which removes the mark
  // after reading.
  tmp.Write("bom.json", "\xEF\xBB\xBF{\"info\": {\"name\": \"B\"}, \"item\": []}");
  auto r = Path((tmp.path() / "bom.json").string());
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->Format, "postman");

  // The folder test compares the ending with its case, so a folder holding only ONLY.BRU is no
  // Bruno collection. Detect lowers the name first, and so the same file loads by itself further
  // down.
  tmp.Write("upper/ONLY.BRU", "meta {\n  name: X\n}\n");
  EXPECT_EQ(DetectDir((tmp.path() / "upper").string()), "");
  auto notBruno = Path((tmp.path() / "upper").string());
  ASSERT_FALSE(notBruno);
  EXPECT_EQ(notBruno.error().message(), i18n::T("в папке нет коллекции Bruno (bruno.json или .bru файлов)"));
  // bruno.json is enough by its presence; its content plays no part in the detection.
  tmp.Write("json/bruno.json", "{}");
  EXPECT_EQ(DetectDir((tmp.path() / "json").string()), "bruno");
  // A .bru file one level down does not count, because DetectDir does not descend.
  tmp.Write("one/deep/a.bru", "");
  EXPECT_EQ(DetectDir((tmp.path() / "one").string()), "");

  EXPECT_FALSE(Path((tmp.path() / "missing.json").string()));
  auto bru = Path((tmp.path() / "upper" / "ONLY.BRU").string());
  ASSERT_TRUE(bru);
  EXPECT_EQ(bru->Name, "ONLY");
}

// Every sample and the hand-written fixtures load, and the written collection reads back.
TEST(Path, WriteNewThenLoad) {
  // The way a user's import takes: read a source, write it as a new collection, load that
  // collection again. No sample may leave a file that the loader reports as a problem.
  auto list = allSamples();
  // The hand-written Bruno folder is added so that the loop has work even without the shared
  // samples. Its facts stay empty because nothing here reads them.
  list.push_back({"bruno", fs::path(CORVANE_IMPORTER_TESTDATA) / "shared-api" / "bruno", {}});
  testing::TempDir tmp;
  int n = 0;
  for (const Sample& s : list) {
    SCOPED_TRACE(s.path.string());
    auto r = Path(s.path.string());
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->Format, s.format == "bruno" ? "bruno" : s.format);
    // Each import gets a folder of its own, c1, c2 and so on, that does not exist yet.
    std::string dir = (tmp.path() / ("c" + std::to_string(++n))).string();
    int secrets = 0;
    // Stands in for the secret store and accepts every value, so the writer never stops over a
    // secret.
    auto st = WriteNew(dir, *r, [&](std::string_view, std::string_view, std::string_view) {
      ++secrets;
      return base::Status();
    });
    ASSERT_TRUE(st) << st.error().message();
    auto c = collection::Load(dir);
    ASSERT_TRUE(c) << c.error().message();
    // Adds one failure per problem with its path, so that a single run shows them all.
    for (const auto& p : c->Problems) ADD_FAILURE() << p.RelPath << ": " << p.Error;
    EXPECT_EQ(c->Environments.size(), r->Environments.size());
  }
}

// The samples' Bruno collections against their facts: every request file arrives, in its
// folder, with its method and its address (query cut off, path parameters as variables).
TEST(BrunoSamples, MatchFacts) {
  // Builds two sets of lines, one from the imported tree and one from the facts, and compares them
  // whole. The facts describe the files on disk, so they first go through the same changes that
  // the reader makes.
  auto root = testing::TestdataDir();
  if (root.empty() || !fs::is_directory(root / "import-samples" / "bruno")) {
    GTEST_SKIP() << "the shared import samples are not there (CORVANE_TESTDATA)";
  }
  for (const Sample& s : allSamples()) {
    if (s.format != "bruno") continue;
    SCOPED_TRACE(s.path.string());
    const Value* facts = &s.facts;
    auto r = Bruno(s.path.string());
    ASSERT_TRUE(r) << r.error().message();
    std::string bjName = member(*facts->get("bruno_json"), "name");
    // The collection is named by bruno.json, or by its folder when that name is empty.
    EXPECT_EQ(r->Name, bjName.empty() ? s.path.filename().string() : bjName);

    // Requests by folder path (directory names) and name.
    std::multiset<std::string> got, want;
    std::function<void(const collection::Folder&, std::string)> walk = [&](const collection::Folder& f,
                                                                           std::string prefix) {
      for (const auto& q : f.Requests) got.insert(prefix + q->Name + " " + q->Method + " " + q->URL);
      for (const auto& sub : f.Folders) walk(*sub, prefix + sub->Name + "/");
    };
    walk(r->Root, "");
    // Folder names come from folder.bru when it names one.
    std::map<std::string, std::string> folderName;
    for (const Value& f : facts->get("folders")->items) {
      std::string path;
      for (const Value& p : f.get("path")->items) path += str(p) + "/";
      std::string n = member(f, "name");
      // Keyed by the directory path with a closing slash, such as "a/b/". The empty path is the
      // collection's root, which has no prefix in the lines.
      if (!path.empty()) folderName[path] = n;
    }
    for (const Value& q : facts->get("requests")->items) {
      std::string path, dirs;
      for (const Value& p : q.get("folder")->items) {
        // dirs grows by directory names and serves as the lookup key, while path grows by the
        // names shown. With directory "a" named "Users", the directories a/b look up "a/b/" but
        // give a path beginning "Users/".
        dirs += str(p) + "/";
        auto it = folderName.find(dirs);
        path += (it != folderName.end() && !it->second.empty() ? it->second : str(p)) + "/";
      }
      std::string url = splitURL(member(q, "url")).base;
      // Turns "/a/:id" into "/a/{{id}}". The slash stays in place, and stepping one past it lets
      // the search continue with the next parameter instead of finding the same spot. The "://" of
      // a scheme does not match, as its colon stands before the slash.
      for (size_t i = 0; (i = url.find("/:", i)) != std::string::npos;) {
        size_t end = i + 2;
        while (end < url.size() && (std::isalnum(static_cast<unsigned char>(url[end])) || url[end] == '_' || url[end] == '-')) ++end;
        url.replace(i + 1, end - i - 1, "{{" + url.substr(i + 2, end - i - 2) + "}}");
        i += 1;
      }
      std::string type = member(q, "type");
      std::string method = member(q, "method");
      // The reader is expected to turn a GraphQL request stored with GET into a POST.
      if (type == "graphql" && method == "GET") method = "POST";
      std::string name = member(q, "name");
      // A request without a name of its own is expected under the name "Request".
      want.insert(path + (name.empty() ? "Request" : name) + " " + method + " " + url);
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(static_cast<int64_t>(r->Stats().Requests), static_cast<int64_t>(facts->get("counts")->get("requests")->number));

    // An ASSERT and not an EXPECT, since the loop below indexes the facts by the position of the
    // imported environment.
    ASSERT_EQ(r->Environments.size(), facts->get("environments")->items.size());
    for (size_t i = 0; i < r->Environments.size(); ++i) {
      const Value& e = facts->get("environments")->items[i];
      std::vector<std::string> names;
      // Plain variables come first and secret ones after them; the comparison of the two vectors
      // fixes that order too.
      for (const Value& v : e.get("vars")->items) names.push_back(str(v));
      for (const Value& v : e.get("secret_vars")->items) names.push_back(str(v));
      std::vector<std::string> gotNames;
      for (const auto& v : r->Environments[i].Variables) gotNames.push_back(v.Name);
      EXPECT_EQ(gotNames, names);
      std::string file = member(e, "file");
      // An environment is named by its file; the four characters cut off are the length of ".bru".
      EXPECT_EQ(r->Environments[i].Name, file.substr(0, file.size() - 4));
    }
  }
}

// The smallest collection these tests need: the schema address makes Detect answer postman, and
// the name P shows that this very document was read.
const char kPostman[] = R"({"info": {"name": "P", "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"}, "item": []})";

// A success gives a fixed text, so a comparison with an expected message fails readably instead of
// reading an error that is not there.
std::string errorOf(const base::Result<Result>& r) { return r ? std::string("<no error>") : r.error().message(); }

// Another scheme, a missing host and blank input all give the same message, before a download is
// tried.
TEST(URL, RefusesWhatIsNoHTTPAddress) {
  for (std::string_view a : {"ftp://example.com/x", "https:///path", "not a url", "", "  ", "http://"}) {
    EXPECT_EQ(errorOf(URL(base::Context::Background(), a, "")), i18n::T("укажите http(s) адрес")) << a;
  }
}

TEST(URL, ServesEverySample) {
  auto list = allSamples();
  if (list.empty()) GTEST_SKIP() << "the shared import samples are not there (CORVANE_TESTDATA)";
  struct Served {
    std::string format, body;
  };
  std::map<std::string, Served> files;
  for (const Sample& s : list) {
    // A Bruno collection is a folder and has no single address; one of its request files is served
    // further down instead.
    if (s.format == "bruno") continue;
    std::string name = s.path.filename().string();
    // Blanks have to be encoded in an address. The server's table holds the encoded form, because
    // the request path is compared as it was sent.
    for (size_t i = 0; (i = name.find(' ', i)) != std::string::npos;) name.replace(i, 1, "%20");
    // The running number keeps samples with equal file names apart: "/0/a.json" and "/1/a.json".
    files["/" + std::to_string(files.size()) + "/" + name] = {s.format, *base::ReadFile(s.path.string())};
  }
  // A single request file. Its format is recognised by the .bru ending of the address, so the
  // download name has to reach Detect.
  files["/bookshelf/get-book.bru"] = {
      "bruno",
      *base::ReadFile((fs::path(CORVANE_IMPORTER_TESTDATA) / "shared-api" / "bruno" / "books" / "get-book.bru").string())};
  testing::TestServer srv([&](const testing::Request& r) {
    auto it = files.find(r.path);
    if (it == files.end()) return testing::Response{.status = 404};
    return testing::Response{.body = it->second.body};
  });
  for (const auto& [path, served] : files) {
    auto r = URL(base::Context::Background(), srv.URL(path), "");
    ASSERT_TRUE(r) << path << ": " << r.error().message();
    EXPECT_EQ(r->Format, served.format) << path;
  }
  auto bru = URL(base::Context::Background(), srv.URL("/bookshelf/get-book.bru"), "");
  ASSERT_TRUE(bru) << bru.error().message();
  EXPECT_EQ(bru->Format, "bruno");
  EXPECT_EQ(bru->Name, "get-book");
  // The first request carried the default Accept header, since no header line was given.
  EXPECT_EQ(srv.Requests()[0].Header("Accept"), "application/json, application/yaml, text/yaml, */*");
}

// One server plays several parts by path: error statuses, wrapped documents, a marked text and a
// name taken from the address. All other paths return the plain collection.
TEST(URL, HeaderLineNamesAndStatus) {
  testing::TestServer srv([](const testing::Request& r) {
    // Blanks around 1000 letters: the message must hold the text trimmed first and then cut to 300
    // bytes with an ellipsis.
    if (r.path == "/missing") return testing::Response{.status = 404, .body = "  " + std::string(1000, 'e') + "\n"};
    // 201 is a success in HTTP, yet the loader accepts nothing but 200.
    if (r.path == "/teapot") return testing::Response{.status = 201, .body = " created "};
    if (r.path == "/wrapped") return testing::Response{.body = std::string(R"({"collection": )") + kPostman + "}"};
    if (r.path == "/env") {
      // The collection member is a string, so unwrapping has to pass over it and take the
      // environment object.
      return testing::Response{.body = R"({"environment" : {"name": "E", "values": [{"key": "a", "value": "1"}]}, "collection": "x"})"};
    }
    if (r.path == "/three") {
      // With three members the object no longer counts as a wrapper and stays as it is.
      return testing::Response{.body = std::string(R"({"collection": )") + kPostman + R"(, "a": 1, "b": 2})"};
    }
    if (r.path == "/bom") return testing::Response{.body = std::string("\xEF\xBB\xBF") + kPostman};
    if (r.path == "/a/Get%20user.bru/") return testing::Response{.body = "meta {\n  name: X\n}\n"};
    return testing::Response{.body = kPostman};
  });
  auto ctx = base::Context::Background();

  struct Case {
    std::string line, name, value;
  };
  // Each row is the header line, the header to look at and the value it must have. Names are
  // brought to canonical form and blanks trimmed; a line with no colon, with an empty name or with
  // Host leaves the default Accept in place.
  const Case cases[] = {
      {"X-Source:docs", "X-Source", "docs"},
      {" x-source :  docs  ", "X-Source", "docs"},
      {"accept: text/yaml", "Accept", "text/yaml"},
      {"no colon here", "Accept", "application/json, application/yaml, text/yaml, */*"},
      {" : value", "Accept", "application/json, application/yaml, text/yaml, */*"},
      {"Host: evil.example", "Accept", "application/json, application/yaml, text/yaml, */*"},
  };
  for (const Case& c : cases) {
    // Empties the server's record so that the count below covers this case alone.
    srv.Clear();
    // The blanks around the address are part of the test; URL trims them before parsing.
    auto r = URL(ctx, "  " + srv.URL("/c.json") + " ", c.line);
    ASSERT_TRUE(r) << c.line << ": " << r.error().message();
    auto seen = srv.Requests();
    ASSERT_EQ(seen.size(), 1u);
    const auto& got = seen[0];
    // Compares the whole list of values, so a default Accept sent next to the user's own would
    // fail.
    EXPECT_EQ(got.HeaderValues(c.name), std::vector<std::string>{c.value}) << c.line;
    for (const auto& [name, value] : got.headers) EXPECT_NE(value, "evil.example") << name;
  }

  std::string want404 = i18n::Tf("сервер вернул %s: %s", "404 Not Found", std::string(300, 'e') + "…");
  EXPECT_EQ(errorOf(URL(ctx, srv.URL("/missing"), "")), want404);
  EXPECT_EQ(errorOf(URL(ctx, srv.URL("/teapot"), "")), i18n::Tf("сервер вернул %s: %s", "201 Created", "created"));

  auto wrapped = URL(ctx, srv.URL("/wrapped"), "");
  ASSERT_TRUE(wrapped) << wrapped.error().message();
  EXPECT_EQ(wrapped->Format, "postman");
  EXPECT_EQ(wrapped->Name, "P");
  auto env = URL(ctx, srv.URL("/env"), "");
  ASSERT_TRUE(env) << env.error().message();
  EXPECT_EQ(env->Format, "postman-env");
  // The outer object has none of the members Detect knows, so File ends in its error.
  EXPECT_FALSE(URL(ctx, srv.URL("/three"), ""));
  auto bom = URL(ctx, srv.URL("/bom"), "");
  ASSERT_TRUE(bom) << bom.error().message();
  EXPECT_EQ(bom->Format, "postman");
  auto named = URL(ctx, srv.URL("/a/Get%20user.bru/"), "");
  ASSERT_TRUE(named) << named.error().message();
  // The name went through three steps: the closing slash dropped, %20 decoded and the .bru ending
  // cut.
  EXPECT_EQ(named->Name, "Get user");

  // A refused connection is a download error.
  uint16_t port = 0;
  {
    // The server lives only inside this block. Afterwards its port is known, but nobody listens on
    // it.
    testing::TestServer gone;
    port = gone.Port();
  }
  std::string down = errorOf(URL(ctx, "http://127.0.0.1:" + std::to_string(port) + "/x", ""));
  // The message formatted with an empty cause gives the fixed part before it; the cause itself
  // comes from lower layers and is not compared.
  EXPECT_TRUE(down.starts_with(i18n::Tf("загрузка: %s", ""))) << down;
}

// The header line may hold a key, so it must not follow a redirect to another host, whatever the
// header's name. Within the same host it is kept.
TEST(URL, RedirectToAnotherHostDropsTheHeaderLine) {
  // Declared before the first server, whose handler refers to it when it builds the Location
  // header.
  testing::TestServer second([](const testing::Request&) { return testing::Response{.body = kPostman}; });
  testing::TestServer first([&](const testing::Request& r) {
    if (r.path == "/same") return testing::Response{.status = 302, .headers = {{"Location", "/final"}}};
    if (r.path == "/final") return testing::Response{.body = kPostman};
    return testing::Response{.status = 302, .headers = {{"Location", second.LocalhostURL("/c.json")}}};
  });
  auto ctx = base::Context::Background();
  for (std::string line : {"X-Api-Key: s3cret", "Authorization: Bearer s3cret", "Cookie: id=s3cret"}) {
    second.Clear();
    auto r = URL(ctx, first.URL("/elsewhere"), line);
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(second.Requests().size(), 1u);
    std::string name = line.substr(0, line.find(':'));
    EXPECT_FALSE(second.Requests()[0].Has(name)) << line;
    // The default header still arrives, which shows that just the user's line was left out and not
    // the whole set.
    EXPECT_TRUE(second.Requests()[0].Has("Accept"));
  }
  first.Clear();
  ASSERT_TRUE(URL(ctx, first.URL("/same"), "X-Api-Key: s3cret"));
  // Two requests, the redirect and its target; the second is the one that must still carry the
  // header.
  ASSERT_EQ(first.Requests().size(), 2u);
  EXPECT_EQ(first.Requests()[1].Header("X-Api-Key"), "s3cret");
}

// Covers a compressed answer and one longer than the download limit, which is cut at the limit and
// not refused.
TEST(URL, GzipAndTheSizeCut) {
  testing::TempDir tmp;
  tmp.Write("c.json", kPostman);
  // The body is made by the system's gzip program, so the test needs it to be installed.
  testing::Ran gz = testing::Run({"gzip", "-c", "c.json"}, tmp.str());
  ASSERT_EQ(gz.status, 0) << gz.err;
  // A valid document, a comment running past 50 MiB, then a tail that would break it.
  std::string big = "openapi: 3.0.0\ninfo: {title: Big, version: '1'}\npaths: {}\n#" + std::string(60u << 20, 'x') +
                    "\nbroken: [\n";
  testing::TestServer srv([&](const testing::Request& r) {
    if (r.path == "/big.yaml") return testing::Response{.body = big};
    return testing::Response{.headers = {{"Content-Encoding", "gzip"}, {"Content-Type", "application/json"}},
                             .body = gz.out};
  });
  auto ctx = base::Context::Background();
  auto z = URL(ctx, srv.URL("/c.json"), "");
  ASSERT_TRUE(z) << z.error().message();
  EXPECT_EQ(z->Name, "P");
  // The comment alone is 60 MiB, so the 50 MiB limit falls inside it. The broken tail is never
  // seen and what remains is still valid YAML; a reader given the full text would meet the
  // unclosed bracket.
  auto cut = URL(ctx, srv.URL("/big.yaml"), "");
  ASSERT_TRUE(cut) << cut.error().message();
  EXPECT_EQ(cut->Format, "openapi");
  EXPECT_EQ(cut->Name, "Big");
}

// A missing variable gives a visible marker, so it cannot be confused with an empty value.
std::string baseUrlOf(const Result& r) {
  for (const auto& v : r.Variables) {
    if (v.Name == "baseUrl") return v.Value;
  }
  return "<absent>";
}

// Joins two concerns: the network settings in the context must reach the download, and the server
// address of the description must be rebased on the address it came from.
TEST(URL, OpenAPIRebasedOverTLSThroughTheProxy) {
  testing::TempDir tmp;
  testing::CertMaker certs(tmp.path());
  auto cert = certs.Server();
  auto srv = testing::TestServer::TLS(cert.certFile, cert.keyFile, [](const testing::Request& r) {
    // Without a servers entry the reader puts its fallback address into baseUrl, which the loader
    // then replaces by the origin.
    std::string doc = "openapi: 3.0.0\ninfo: {title: T, version: '1'}\npaths: {}\n";
    if (r.path == "/v2/openapi.yaml") doc += "servers:\n  - url: /v2/\n";
    if (r.path == "/other/openapi.yaml") doc += "servers:\n  - url: https://api.example/v1\n";
    if (r.path == "/hostless/swagger.yaml") doc = "swagger: '2.0'\ninfo: {title: T, version: '1'}\nbasePath: /api\npaths: {}\n";
    return testing::Response{.body = doc};
  });
  testing::ConnectProxy proxy;
  netcfg::Config cfg;
  // The manual mode sends the download through the test proxy, and the extra CA file lets the
  // client accept the test server's certificate.
  cfg.ProxyMode = "manual";
  cfg.ProxyURL = proxy.URL();
  cfg.CACerts = {certs.CAFile()};
  // The settings travel in the context, as URL has no parameter for them.
  auto ctx = netcfg::WithConfig(base::Context::Background(), cfg);
  std::string origin = "https://localhost:" + std::to_string(srv->Port());
  // Missing or relative server addresses land on the origin, port included and without a closing
  // slash; an absolute address of another host is left alone.
  const std::pair<std::string, std::string> cases[] = {
      {"/spec/openapi.yaml", origin},
      {"/v2/openapi.yaml", origin + "/v2"},
      {"/other/openapi.yaml", "https://api.example/v1"},
      {"/hostless/swagger.yaml", origin + "/api"},  // the base path stays on the address it came from
  };
  for (const auto& [path, want] : cases) {
    auto r = URL(ctx, origin + path, "");
    ASSERT_TRUE(r) << path << ": " << r.error().message();
    EXPECT_EQ(baseUrlOf(*r), want) << path;
  }
  // At least one and not an exact number, since a tunnel may serve more than one request.
  EXPECT_GE(proxy.Tunnels(), 1);
  // One request for each case, so no description was fetched twice.
  EXPECT_EQ(srv->Requests().size(), std::size(cases));
}

}  // namespace
}  // namespace corvane::importer
