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
#include "core/netcfg/netcfg.h"
#include "testing/certs.h"
#include "testing/process.h"
#include "testing/proxy.h"
#include "testing/server.h"
#include "testing/tempdir.h"

namespace corvane::importer {
namespace {

namespace fs = std::filesystem;

struct Sample {
  std::string format;  // the folder it sits in
  fs::path path;       // a file, or the Bruno collection folder
};

std::vector<Sample> allSamples() {
  std::vector<Sample> out;
  auto root = testing::TestdataDir();
  if (root.empty() || !fs::is_directory(root / "import-samples")) return out;
  for (std::string format : {"bruno", "har", "insomnia", "openapi", "postman", "postman-env"}) {
    std::vector<fs::path> dirs;
    for (const auto& d : fs::directory_iterator(root / "import-samples" / format)) dirs.push_back(d.path());
    std::sort(dirs.begin(), dirs.end());
    for (const auto& d : dirs) {
      auto facts = base::ReadFile((d / "FACTS.json").string());
      if (!facts) continue;
      auto v = ParseJSONValue(*facts);
      if (!v) continue;
      out.push_back({format, d / fs::path(str(v->get("sample"))).filename()});
    }
  }
  return out;
}

// Each command of the cURL sample file on its own.
std::vector<std::string> curlCommands() {
  std::vector<std::string> out;
  auto root = testing::TestdataDir();
  auto text = base::ReadFile((root / "import-samples" / "curl" / "commands.txt").string());
  if (root.empty() || !text) return out;
  std::string cur;
  size_t pos = 0;
  while (pos <= text->size()) {
    size_t nl = text->find('\n', pos);
    std::string line = text->substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (line.starts_with("# ")) {
      if (!base::TrimSpace(std::string_view(cur)).empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += line + "\n";
    }
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  if (!base::TrimSpace(std::string_view(cur)).empty()) out.push_back(cur);
  return out;
}

// What detection names for a sample of a format folder; the Insomnia v4 export written as YAML
// is not recognised (only the v5 type line is).
std::string expectedWord(const Sample& s) {
  if (s.format == "bruno") return "bruno";
  if (s.path.filename() == "insomnia.yaml" && s.path.parent_path().filename() == "03-toggl-v4-yaml") return "";
  return s.format;
}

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
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    EXPECT_EQ(Detect(s.path.filename().string(), text), expectedWord(s));
  }
  auto commands = curlCommands();
  EXPECT_GT(commands.size(), 10u);
  for (const std::string& c : commands) EXPECT_EQ(Detect("pasted", c), "curl") << c;
}

TEST(Detect, PastedTexts) {
  struct Case {
    std::string name, data, want;
  };
  const Case cases[] = {
      {"pasted", "  \n CURL https://x", "curl"},
      {"pasted", "curl.exe https://x", "curl"},
      {"pasted", "curl\thttps://x", ""},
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
      {"pasted", "\xEF\xBB\xBF{\"item\": []}", ""},  // a mark that File keeps is not JSON
      {"pasted", "hello", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Detect(c.name, c.data), c.want) << c.data;
}

TEST(File, DispatchAndErrors) {
  auto r = File("dir/Get user.BRU", "meta {\n  name: One\n}\nget {\n  url: http://x/a/:id\n}\n");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Format, "bruno");
  EXPECT_EQ(r->Name, "Get user");
  EXPECT_EQ(r->Root.Name, "Get user");
  ASSERT_EQ(r->Root.Requests.size(), 1u);
  EXPECT_EQ(r->Root.Requests[0]->Name, "One");
  EXPECT_EQ(r->Variables.size(), 1u);
  EXPECT_EQ(r->Warnings.size(), 1u);

  auto c = File("pasted", "curl https://example.com/a");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Format, "curl");
  auto env = File("pasted", "{\"name\": \"E\", \"values\": []}");
  ASSERT_TRUE(env);
  EXPECT_EQ(env->Format, "postman-env");

  auto bad = File("pasted", "\xEF\xBB\xBF{\"item\": []}");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(),
            i18n::T("не удалось определить формат: поддерживаются Postman (v2.0/v2.1), окружение Postman, OpenAPI 3 / "
                    "Swagger 2, Insomnia (v4/v5), HAR, cURL, Bruno"));
}

TEST(Path, FilesAndFolders) {
  testing::TempDir tmp;
  tmp.Write("bom.json", "\xEF\xBB\xBF{\"info\": {\"name\": \"B\"}, \"item\": []}");
  auto r = Path((tmp.path() / "bom.json").string());
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->Format, "postman");

  tmp.Write("upper/ONLY.BRU", "meta {\n  name: X\n}\n");
  EXPECT_EQ(DetectDir((tmp.path() / "upper").string()), "");
  auto notBruno = Path((tmp.path() / "upper").string());
  ASSERT_FALSE(notBruno);
  EXPECT_EQ(notBruno.error().message(), i18n::T("в папке нет коллекции Bruno (bruno.json или .bru файлов)"));
  tmp.Write("json/bruno.json", "{}");
  EXPECT_EQ(DetectDir((tmp.path() / "json").string()), "bruno");
  tmp.Write("one/deep/a.bru", "");
  EXPECT_EQ(DetectDir((tmp.path() / "one").string()), "");

  EXPECT_FALSE(Path((tmp.path() / "missing.json").string()));
  auto bru = Path((tmp.path() / "upper" / "ONLY.BRU").string());
  ASSERT_TRUE(bru);
  EXPECT_EQ(bru->Name, "ONLY");
}

// Every sample and the hand-written fixtures load, and the written collection reads back.
TEST(Path, WriteNewThenLoad) {
  auto list = allSamples();
  list.push_back({"bruno", fs::path(CORVANE_IMPORTER_TESTDATA) / "shared-api" / "bruno"});
  testing::TempDir tmp;
  int n = 0;
  for (const Sample& s : list) {
    if (expectedWord(s).empty()) continue;
    SCOPED_TRACE(s.path.string());
    auto r = Path(s.path.string());
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->Format, s.format == "bruno" ? "bruno" : s.format);
    std::string dir = (tmp.path() / ("c" + std::to_string(++n))).string();
    int secrets = 0;
    auto st = WriteNew(dir, *r, [&](std::string_view, std::string_view, std::string_view) {
      ++secrets;
      return base::Status();
    });
    ASSERT_TRUE(st) << st.error().message();
    auto c = collection::Load(dir);
    ASSERT_TRUE(c) << c.error().message();
    for (const auto& p : c->Problems) ADD_FAILURE() << p.RelPath << ": " << p.Error;
    EXPECT_EQ(c->Environments.size(), r->Environments.size());
  }
}

// The samples' Bruno collections against their facts: every request file arrives, in its
// folder, with its method and its address (query cut off, path parameters as variables).
TEST(BrunoSamples, MatchFacts) {
  auto root = testing::TestdataDir();
  if (root.empty() || !fs::is_directory(root / "import-samples" / "bruno")) {
    GTEST_SKIP() << "the shared import samples are not there (CORVANE_TESTDATA)";
  }
  for (const Sample& s : allSamples()) {
    if (s.format != "bruno") continue;
    SCOPED_TRACE(s.path.string());
    auto facts = ParseJSONValue(*base::ReadFile((s.path.parent_path() / "FACTS.json").string()));
    ASSERT_TRUE(facts);
    auto r = Bruno(s.path.string());
    ASSERT_TRUE(r) << r.error().message();
    std::string bjName = member(*facts->get("bruno_json"), "name");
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
      if (!path.empty()) folderName[path] = n;
    }
    for (const Value& q : facts->get("requests")->items) {
      std::string path, dirs;
      for (const Value& p : q.get("folder")->items) {
        dirs += str(p) + "/";
        auto it = folderName.find(dirs);
        path += (it != folderName.end() && !it->second.empty() ? it->second : str(p)) + "/";
      }
      std::string url = splitURL(member(q, "url")).base;
      for (size_t i = 0; (i = url.find("/:", i)) != std::string::npos;) {
        size_t end = i + 2;
        while (end < url.size() && (std::isalnum(static_cast<unsigned char>(url[end])) || url[end] == '_' || url[end] == '-')) ++end;
        url.replace(i + 1, end - i - 1, "{{" + url.substr(i + 2, end - i - 2) + "}}");
        i += 1;
      }
      std::string type = member(q, "type");
      std::string method = member(q, "method");
      if (type == "graphql" && method == "GET") method = "POST";
      std::string name = member(q, "name");
      want.insert(path + (name.empty() ? "Request" : name) + " " + method + " " + url);
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(static_cast<int64_t>(r->Stats().Requests), static_cast<int64_t>(facts->get("counts")->get("requests")->number));

    ASSERT_EQ(r->Environments.size(), facts->get("environments")->items.size());
    for (size_t i = 0; i < r->Environments.size(); ++i) {
      const Value& e = facts->get("environments")->items[i];
      std::vector<std::string> names;
      for (const Value& v : e.get("vars")->items) names.push_back(str(v));
      for (const Value& v : e.get("secret_vars")->items) names.push_back(str(v));
      std::vector<std::string> gotNames;
      for (const auto& v : r->Environments[i].Variables) gotNames.push_back(v.Name);
      EXPECT_EQ(gotNames, names);
      std::string file = member(e, "file");
      EXPECT_EQ(r->Environments[i].Name, file.substr(0, file.size() - 4));
    }
  }
}

}  // namespace
}  // namespace corvane::importer
