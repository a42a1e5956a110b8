// The fmt and import commands and the agent hand-over, as the built program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/cli.h"
#include "cli/testutil.h"
#include "core/base/text.h"
#include "testing/command.h"

namespace corvane::cli {
namespace {

using test::Cli;
using test::Coll;
namespace fs = std::filesystem;

std::string readFile(const fs::path& p) { return test::ReadAll(p.string()); }

// Two rules for two kinds of finding: the indent is something fmt can rewrite, the lower-case name
// is something it only reports.
constexpr std::string_view kStyled = "version: 1\nname: Demo\nstyle:\n  indent: 2\n  requestNames: lower\n";
// The JSON body is on one line, which an indent of 2 does not accept.
constexpr std::string_view kUnformatted =
    "type: http\nname: get\nseq: 1\nmethod: POST\nurl: http://x/\nbody:\n  type: json\n  json: '{\"a\":1}'\n";

TEST(Fmt, CheckThenFormat) {
  Coll coll{kStyled};
  coll.Write("users/get.yaml", std::string(kUnformatted));
  // The capital letter breaks the naming rule, while nothing in the file needs reformatting.
  coll.Write("users/Bad.yaml", "type: http\nname: Bad\nseq: 2\nmethod: GET\nurl: http://x/\n");
  // The open bracket makes this file unreadable as YAML. It is reported by its path, but the total
  // below still counts one style issue for the two files listed.
  coll.Write("broken.yaml", "name: [\n");
  fs::path file = coll.dir.path() / "users/get.yaml";

  auto r = Cli({"fmt", coll.path(), "--check"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(readFile(file), kUnformatted);  // --check writes nothing
  EXPECT_NE(r.out.find("not formatted: users/get.yaml\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("users/Bad.yaml: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("broken.yaml: "), std::string::npos) << r.out;
  // The totals are the last line of the output, so the order of the findings before it is left
  // open.
  EXPECT_TRUE(r.out.ends_with("Files not formatted: 1, style issues: 1\n")) << r.out;

  // Formatting skips over the unreadable file and the badly named one, and still rewrites the file
  // it can.
  r = Cli({"fmt", coll.path()});
  EXPECT_EQ(r.code, 1);  // the style issue remains
  EXPECT_NE(r.out.find("formatted: users/get.yaml\n"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("Files formatted: 1, style issues: 1\n")) << r.out;
  // Only a change is required here. That the new text is properly formatted is shown by the last
  // check, which finds nothing left to do.
  EXPECT_NE(readFile(file), kUnformatted);

  fs::remove(coll.dir.path() / "users/Bad.yaml");
  fs::remove(coll.dir.path() / "broken.yaml");
  // The flag stands before the folder this time, so both orders are covered. The output is
  // compared in full, as no finding may remain.
  r = Cli({"fmt", "--check", coll.path()});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "Files not formatted: 0, style issues: 0\n");
}

TEST(Fmt, NoStyleAndBadArguments) {
  Coll coll;
  // The same file that fails the check above is left untouched here, since without a style block
  // there is no rule to hold it to.
  coll.Write("get.yaml", std::string(kUnformatted));
  auto r = Cli({"fmt", coll.path()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "corvane.yaml has no style block: nothing to format or check.\n");
  EXPECT_EQ(readFile(coll.dir.path() / "get.yaml"), kUnformatted);

  // The command knows only the bare --check, so a form with a value is an unknown flag. Wrong
  // arguments give 2, which keeps them apart from the 1 for findings.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"fmt", "-x"}, "unknown flag \"-x\"\n"},
      {{"fmt", "--check=true"}, "unknown flag \"--check=true\"\n"},
      {{"fmt", "a", "b"}, "usage: corvane-cli fmt [collection-folder] [--check]\n"},
  };
  for (const auto& c : cases) {
    r = Cli(c.args);
    EXPECT_EQ(r.code, 2) << c.args[1];
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  r = Cli({"fmt", (coll.dir.path() / "missing").string()});
  EXPECT_EQ(r.code, 2);
  // The wording for a missing folder is left open; there only has to be some message.
  EXPECT_FALSE(r.err.empty());
}

constexpr std::string_view kOpenAPI = R"({"openapi":"3.0.0","info":{"title":"Pets","version":"1"},
  "paths":{"/pets":{"get":{"summary":"List pets","responses":{"200":{"description":"ok"}}}}}})";

TEST(Import, DownloadWithHeaderAndArguments) {
  // The handler answers every path with the document, so the request count below shows that the
  // import fetched it once.
  testing::TestServer srv([](const testing::Request&) {
    testing::Response resp;
    resp.headers = {{"Content-Type", "application/json"}};
    resp.body = std::string(kOpenAPI);
    return resp;
  });
  testing::TempDir tmp;
  // The parent folder "deep" does not exist yet, so the import has to create both levels.
  std::string target = (tmp.path() / "deep/pets").string();
  // --header may stand anywhere.
  auto r = Cli({"import", "--header", "X-Api-Key: k1", srv.URL("/openapi.json"), target});
  ASSERT_EQ(r.code, 0) << r.err;
  // A count other than one stops the test here, before the next line would read an element that
  // may not exist.
  ASSERT_EQ(srv.Requests().size(), 1u);
  EXPECT_EQ(srv.Requests()[0].Header("X-Api-Key"), "k1");
  EXPECT_TRUE(r.out.starts_with("Imported (openapi): \"Pets\" — requests: 1, folders: ")) << r.out;
  EXPECT_NE(r.out.find(" → " + target + "\n"), std::string::npos) << r.out;
  // The exit status is not checked, as the document names no server. A silent stderr and a summary
  // of one request show that the imported folder opens as a collection.
  auto run = Cli({"run", target, "--no-color", "--timeout", "2"});
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("Summary  requests: 1"), std::string::npos) << run.out;

  // An upper-case scheme is a local path; nothing is downloaded.
  srv.Clear();
  std::string upper = "HTTP://" + srv.Address() + "/openapi.json";
  r = Cli({"import", upper, (tmp.path() / "u").string()});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.starts_with("import: ")) << r.err;
  EXPECT_TRUE(srv.Requests().empty());

  // A download that fails names the status.
  srv.SetHandler([](const testing::Request&) { return testing::Response{.status = 404, .body = "gone"}; });
  r = Cli({"import", srv.URL("/x"), (tmp.path() / "v").string()});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.starts_with("import: ")) << r.err;
  // A failed import leaves no folder behind, so the same target can be used for another try.
  EXPECT_FALSE(fs::exists(tmp.path() / "v"));

  const std::string usageLine = "usage: corvane-cli import <source> <new-folder> [--header \"X-Api-Key: ...\"]\n";
  // The first list spells out its type because the type of the whole list is deduced from it. The
  // cases are a header flag without its value, one argument too few and one too many.
  for (std::vector<std::string> args : {std::vector<std::string>{"import", srv.URL("/"), "dir", "--header"},
                                        {"import", "one"},
                                        {"import", "a", "b", "c"}}) {
    r = Cli(args);
    EXPECT_EQ(r.code, 2) << args.size();
    EXPECT_EQ(r.err, usageLine);
  }
}

TEST(Import, SecretsAreCountedNotStored) {
  testing::TempDir tmp;
  fs::path env = tmp.Write("Stage.postman_environment.json",
                           R"({"name":"Stage","values":[
      {"key":"token","value":"s3cr3t-one","type":"secret","enabled":true},
      {"key":"password","value":"s3cr3t-two","type":"secret","enabled":true},
      {"key":"host","value":"example.test","type":"default","enabled":true}]})");
  std::string target = (tmp.path() / "out").string();
  auto r = Cli({"import", env.string(), target});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("Imported (postman-env): ")) << r.out;
  // The plain "host" variable keeps the environment worth writing, while the two secret ones
  // appear only as a number in the warning.
  EXPECT_NE(r.out.find("environments: 1 → "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  ! secret variable values (2) were not saved"), std::string::npos) << r.out;
  for (const auto& e : fs::recursive_directory_iterator(target)) {
    if (!e.is_regular_file()) continue;
    std::string text = readFile(e.path());
    // Both secret values begin with the same text, so one search covers them. All files are read,
    // as a value could leak into any of them.
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << e.path();
  }
  // The folder now holds a collection: a second import into it is refused.
  r = Cli({"import", env.string(), target});
  EXPECT_EQ(r.code, 2);
  // The prefix tells the stages apart: "write: " when the target is refused, "import: " when the
  // source cannot be read.
  EXPECT_TRUE(r.err.starts_with("write: ")) << r.err;
  r = Cli({"import", (tmp.path() / "missing.json").string(), (tmp.path() / "w").string()});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.starts_with("import: ")) << r.err;
}

// The numbered command of the shared cURL sample file.
std::string curlCommand(const fs::path& file, std::string_view number) {
  std::istringstream in(readFile(file));
  std::string line, out;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.starts_with("# ")) {
      // The number has to be followed by a space, so asking for "1" does not pick the heading "#
      // 12 ...". The length test comes first and keeps the index within the line; a heading that
      // ends right after its number does not match.
      inside = line.substr(2, number.size()) == number && line.size() > 2 + number.size() &&
               line[2 + number.size()] == ' ';
      // A heading ends the command before it and is not copied itself. When no heading matches,
      // the result stays empty, which the caller checks for.
      continue;
    }
    // getline drops the line break, and a command continued with backslashes needs it back.
    if (inside) out += line + "\n";
  }
  return out;
}

// Export shapes that real files have and that once lost content on import: each is imported,
// then run against a loopback server, which must receive what the export holds.
TEST(Import, RealExportShapesSendWhatTheyHold) {
  testing::TestServer srv([](const testing::Request& r) {
    // The document gives a basePath but no host, so the imported request can reach this server
    // only if the host is taken from the address of the download.
    if (r.path == "/spec/swagger.yaml") {
      return testing::Response{.body = "swagger: '2.0'\ninfo: {title: Shop, version: '1'}\nbasePath: /api\n"
                                       "paths:\n  /users:\n    get:\n      summary: List users\n"};
    }
    return testing::Response{.body = "{}"};
  });
  const std::string url = srv.URL("");
  // The server's address is known only at run time, so the samples carry {URL} in its place. The
  // {{baseUrl}} form is left alone.
  auto fill = [&](std::string_view text) { return base::ReplaceAll(text, "{URL}", url); };
  testing::TempDir tmp;
  tmp.Write("bruno/bruno.json", R"({"version": "1", "name": "Shop", "type": "collection"})");
  tmp.Write("bruno/collection.bru", fill("vars:pre-request {\n  baseUrl: {URL}\n}\n"));
  // The page number stands both in the address and in the query block, as two views of one
  // parameter. Adding them up would send page=2&page=2.
  tmp.Write("bruno/items.bru", "meta {\n  name: Items\n  type: http\n  seq: 1\n}\n\nget {\n"
                               "  url: {{baseUrl}}/items?page=2\n  body: none\n  auth: none\n}\n\nquery {\n  page: 2\n}\n");

  struct Case {
    std::string name;
    std::string source;   // a file to write (name and text), a folder below tmp, or an address
    std::string text;
    std::string warning;  // a line the import prints, when one is due
    std::function<void(const testing::Request&)> check;
  };
  const std::vector<Case> cases = {
      {"swagger without host", srv.URL("/spec/swagger.yaml"), "", "",
       [](const testing::Request& r) { EXPECT_EQ(r.path, "/api/users"); }},
      {"postman oauth2 token", "tokens.postman_collection.json",
       fill(R"({"info": {"name": "Tokens", "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
  "variable": [{"key": "baseUrl", "value": "{URL}"}, {"key": "authToken", "value": "abc"}],
  "auth": {"type": "oauth2", "oauth2": [{"key": "accessToken", "value": "{{authToken}}"}, {"key": "addTokenTo", "value": "header"}]},
  "item": [{"name": "Me", "request": {"method": "GET", "url": "{{baseUrl}}/me"}}]})"),
       "\"Tokens\": OAuth 2.0 with a ready token and no Access Token URL was replaced with sending that token",
       [](const testing::Request& r) {
         EXPECT_EQ(r.path, "/me");
         // The token is held as {{authToken}}, so "abc" arrives only if the import kept the
         // reference and the collection variable it points to.
         EXPECT_EQ(r.Header("Authorization"), "Bearer abc");
       }},
      {"bruno query block", (tmp.path() / "bruno").string(), "", "",
       [](const testing::Request& r) {
         EXPECT_EQ(r.path, "/items");
         EXPECT_EQ(r.query, "page=2");
       }},
      {"curl with non-breaking spaces", "docs.txt", fill("curl\u00a0{URL}/docs\u00a0\\\n\u00a0\u00a0-H\u00a0'X-Doc: 1'\n"), "",
       [](const testing::Request& r) {
         EXPECT_EQ(r.path, "/docs");
         // The header arrives only if the non-breaking spaces separate words, and the one before
         // the backslash does not spoil the line continuation.
         EXPECT_EQ(r.Header("X-Doc"), "1");
       }},
      {"curl data that is no form", "token.txt",
       fill("curl {URL}/oauth/token -d 'grant_type=refresh_token&refresh_token=<token>'\n"), "",
       [](const testing::Request& r) {
         // The command names neither a method nor a content type; both follow from -d, as in curl
         // itself.
         EXPECT_EQ(r.method, "POST");
         EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
         // The angle brackets are sent as they stand. Had the text been split into form fields and
         // encoded again, they would arrive as %3C and %3E.
         EXPECT_EQ(r.body, "grant_type=refresh_token&refresh_token=<token>");
       }},
      {"insomnia v4 yaml", "insomnia.yaml",
       fill("_type: export\n__export_format: 4\n__export_source: hand-written\nresources:\n"
            "- _id: wrk_1\n  _type: workspace\n  parentId: null\n  name: Shop\n"
            "- _id: req_1\n  _type: request\n  parentId: wrk_1\n  name: Ping\n  method: GET\n  url: '{URL}/ping'\n"
            "- _id: spc_1\n  _type: api_spec\n  parentId: wrk_1\n  fileName: Shop\n  contentType: yaml\n"
            "  contents: \"openapi: 3.0.0\\ninfo: {title: Shop, version: '1'}\\npaths: {}\\n\"\n"),
       "", [](const testing::Request& r) { EXPECT_EQ(r.path, "/ping"); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case without text names something that is already there, an address or a folder; otherwise
    // source is the name of a file to write first.
    std::string source = c.text.empty() ? c.source : tmp.Write(c.source, c.text).string();
    std::string target = (tmp.path() / ("c" + std::to_string(++n))).string();
    auto imported = Cli({"import", source, target});
    ASSERT_EQ(imported.code, 0) << imported.err;
    // The comma keeps "requests: 1" from matching 10 or 12. In the Insomnia case it also shows
    // that the API document beside the request is not counted as one.
    EXPECT_NE(imported.out.find("requests: 1,"), std::string::npos) << imported.out;
    if (!c.warning.empty()) {
      EXPECT_NE(imported.out.find("  ! " + c.warning + "\n"), std::string::npos) << imported.out;
    }
    // The import of the first case has just downloaded its document from this server. Without
    // clearing, that request would be counted with those of the run.
    srv.Clear();
    auto run = Cli({"run", target, "--no-color", "--timeout", "5"});
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    auto got = srv.Requests();
    // Exactly one request may arrive, and the check below reads it by index.
    ASSERT_EQ(got.size(), 1u);
    c.check(got[0]);
  }

  // A file where the environments folder belongs is named, and the run goes on; the run
  // fails, as for any part of the collection that does not read.
  std::string target = (tmp.path() / "c2").string();
  tmp.Write("c2/environments", "name: dev\n");
  srv.Clear();
  auto run = Cli({"run", target, "--no-color", "--timeout", "5"});
  EXPECT_EQ(run.code, 1) << run.out << run.err;
  EXPECT_EQ(run.err, "warning: environments/ cannot be read: path \"environments\" is not a folder\n");
  // The request is still sent although the exit status is 1, so the warning does not stop the run.
  EXPECT_EQ(srv.Requests().size(), 1u);
}

TEST(Import, EverySharedSampleOpensInRun) {
  auto root = testing::TestdataDir();
  // The samples are shared data that may be absent, in which case the test is skipped and not
  // failed.
  if (root.empty()) GTEST_SKIP() << "no shared test data";
  fs::path samples = root / "import-samples";
  std::istringstream manifest(readFile(samples / "MANIFEST.tsv"));
  std::string row;
  std::getline(manifest, row);  // the header
  testing::TempDir tmp;
  int n = 0;
  while (std::getline(manifest, row)) {
    if (row.empty()) continue;
    // The first column is the sample's name. A row without a tab is taken whole.
    std::string sample = row.substr(0, row.find('\t'));
    SCOPED_TRACE(sample);
    std::string source = (samples / sample).string();
    // A name such as "commands.txt#12" means command 12 of commands.txt. That command is written
    // to a file of its own, because the import takes a whole file as its source.
    if (auto hash = sample.find('#'); hash != std::string::npos) {
      std::string cmd = curlCommand(samples / sample.substr(0, hash), sample.substr(hash + 1));
      // An empty text means the manifest names a number that the sample file does not have.
      ASSERT_FALSE(cmd.empty());
      source = tmp.Write("curl-" + sample.substr(hash + 1) + ".txt", cmd).string();
    }
    std::string target = (tmp.path() / ("c" + std::to_string(++n))).string();
    auto r = Cli({"import", source, target});
    ASSERT_EQ(r.code, 0) << r.err;
    // Every request fails fast at a closed port, so the run only shows the collection opens.
    auto run = Cli({"run", target, "--proxy", "http://127.0.0.1:1", "--timeout", "2", "--no-color"},
                   {.timeout = std::chrono::seconds(120)});
    EXPECT_FALSE(run.timedOut);
    // Status 1 is what the failing requests give, and 0 remains possible for a sample that holds
    // none to send. A status of 2 would mean that the collection did not open.
    EXPECT_TRUE(run.code == 0 || run.code == 1) << run.code << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("\nSummary  requests: "), std::string::npos);
  }
  // A manifest that is empty or cut short would pass the loop without testing much, so a minimum
  // number of samples is required.
  EXPECT_GT(n, 30);
}

TEST(Agent, SdkClientDrivesMcpAndGuideMatches) {
  std::string modules = CORVANE_MCP_NODE_MODULES;
  // A missing SDK fails the test with a hint, unlike the shared samples above, whose absence only
  // skips.
  if (!fs::exists(modules + "/@modelcontextprotocol/sdk"))
    GTEST_FAIL() << "the MCP SDK is missing: run scripts/setup (" << modules << ")";
  testing::TempDir project, home;
  project.Write("api/corvane.yaml", "version: 1\nname: Shop API\n");
  // The configuration folder is an empty temporary one, which keeps the user's own settings out.
  // NODE_PATH lets the script find the SDK, and the timeout ends a client or server that hangs
  // after 120 seconds.
  std::string out = testing::CommandOutput("cd " + project.str() + " && XDG_CONFIG_HOME=" + home.str() +
                                           " NODE_PATH=" + modules + " timeout 120 node " CORVANE_MCP_TESTJS
                                           "/client.cjs " CORVANE_CLI_PATH " " + project.str() + " mcp");
  // With exceptions off, bad JSON gives a discarded value, so the next line can print the raw
  // output instead of the test ending in a throw.
  auto doc = nlohmann::json::parse(out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << out;
  // The client reports its own trouble in this field, so it is looked at before any of the
  // results.
  ASSERT_FALSE(doc.contains("failure")) << doc["failure"];
  EXPECT_EQ(doc["serverVersion"]["name"], "corvane");
  EXPECT_EQ(doc["serverVersion"]["version"], "0.12.0");
  // The id comes from the collection's name "Shop API", lower-cased with a hyphen, and not from
  // its folder, which is called api.
  EXPECT_EQ(doc["list"]["collections"]["collections"][0]["id"], "shop-api");
  EXPECT_EQ(doc["open"]["isError"], false);
  EXPECT_EQ(doc["session"]["collection"]["isError"], false) << doc["session"];
  // The tool's answer is text that itself holds JSON, so it is parsed a second time.
  EXPECT_EQ(nlohmann::json::parse(doc["session"]["validate"]["text"].get<std::string>())["ok"], true);
  EXPECT_EQ(doc["noSend"].size(), 13u);
  auto guideRun = Cli({"guide"});
  EXPECT_EQ(guideRun.code, 0);
  // The guide is compared along three ways: served to the client, printed by the command and
  // returned by the function linked into this test.
  EXPECT_EQ(doc["guide"], guideRun.out);
  EXPECT_EQ(guideRun.out, guide());
}

}  // namespace
}  // namespace corvane::cli
