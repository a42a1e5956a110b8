// Every generated snippet whose runtime is on this machine is run against a loopback echo
// server; what arrives must be what our own sender puts on the wire for the same request.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/base/json.h"
#include "core/base/text.h"
#include "core/codegen/codegen.h"
#include "core/runner/runner.h"
#include "testing/server.h"
#include "testing/tempdir.h"

// The records are plain aggregates: designated initialisers leave the other fields empty.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace corvane::codegen {
namespace {

namespace fs = std::filesystem;

// Runs argv in dir with a terminal as standard input where nothing is typed (HTTPie reads any
// other standard input as the body); the exit status, or -1 after a time-out
// (the whole process group is killed). Output goes to log.
int run(const std::vector<std::string>& argv, const fs::path& dir, const fs::path& log,
        std::chrono::seconds timeout = std::chrono::seconds(90)) {
  pid_t pid = ::fork();
  // The child leads its own process group, so the kill of -pid below also reaches whatever it
  // starts, such as the program that go run builds. Failed setup exits with 126 and a failed exec
  // with 127, as in shells.
  if (pid == 0) {
    ::setpgid(0, 0);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    // Opening with "w" empties the log, so it holds the output of the latest case alone.
    FILE* out = std::fopen(log.c_str(), "w");
    if (!out) ::_exit(126);
    ::dup2(::fileno(out), 1);
    ::dup2(::fileno(out), 2);
    // The master end is left open across the exec: once it closed, reads from the terminal would
    // report a hang-up instead of waiting.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    int tty = -1;
    // The other end can be opened only after grantpt and unlockpt have both succeeded.
    if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) {
      tty = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    }
    // Without terminals (a bare container) an empty input is the next best thing.
    if (tty < 0) tty = ::open("/dev/null", O_RDONLY);
    ::dup2(tty, 0);
    // execvp wants a null-terminated array of mutable pointers. They point into argv's strings,
    // which stay alive until the exec replaces the process.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  // A steady clock keeps the time-out right when the system time is changed during a run.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int st = 0;
    // WNOHANG returns 0 while the child still runs, which leaves room for the deadline check. A
    // child killed by a signal gives -1, just like a time-out.
    pid_t r = ::waitpid(pid, &st, WNOHANG);
    if (r == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &st, 0);
      // The waitpid after the kill collects the child, so no zombie stays behind.
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The check goes through the shell, so it may chain commands with &&. The redirection then
// silences only the last of them.
bool have(const std::string& check) { return std::system((check + " >/dev/null 2>&1").c_str()) == 0; }

// A log that cannot be opened reads as an empty string, so a failure report is still written.
std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// How one language's snippet is saved and started.
struct Runtime {
  // Passed to Generate, looked up in Case::skip and used in the name of the working directory, so
  // all three must spell it alike.
  std::string lang;
  std::string check;  // a command that succeeds when the runtime is there
  std::string file;   // the snippet's file name
  // Started inside the directory that holds the snippet, which is why the file is given without a
  // path.
  std::vector<std::string> argv;
  // Turns the snippet into a runnable program.
  std::string (*wrap)(const std::string&) = nullptr;
  // Set when the snippet really sends form fields and body files; otherwise the bodies of such
  // cases are not compared.
  bool writesFiles = false;
};

std::string javaMain(const std::string& s) {
  // Imports stay on top; the statements go into main.
  size_t body = s.find("\n\n");
  // The split relies on the blank line that java() puts after its imports; adding 2 skips both
  // line feeds. main declares throws Exception because client.send throws checked exceptions.
  return s.substr(0, body) + "\n\npublic class Main {\n  public static void main(String[] args) throws Exception {\n" +
         s.substr(body + 2) + "\n  }\n}\n";
}

// The build has to define this macro as the path of a node_modules directory; without an axios
// package in it the axios lane is skipped.
const fs::path kNodeModules = CODEGEN_NODE_MODULES;

// The .mjs ending makes Node read the file as an ES module, which import and top-level await need.
// Python is named by full path in both the check and the command, so the interpreter that runs the
// snippet is the one found to have requests.
std::vector<Runtime> runtimes() {
  return {
      {"curl", "curl --version", "s.sh", {"sh", "s.sh"}, nullptr, true},
      {"httpie", "http --version", "s.sh", {"sh", "s.sh"}, nullptr, true},
      {"fetch", "node --version", "s.mjs", {"node", "s.mjs"}},
      {"axios", "test -d " + (kNodeModules / "axios").string() + " && node --version", "s.mjs", {"node", "s.mjs"}},
      {"python", "/usr/bin/python3 -c 'import requests'", "s.py", {"/usr/bin/python3", "s.py"}, nullptr, true},
      {"go", "go version", "main.go", {"go", "run", "main.go"}},
      {"java", "java -version", "Main.java", {"java", "Main.java"}, javaMain},
      {"php", "php -r 'exit(function_exists(\"curl_init\") ? 0 : 1);'", "s.php", {"php", "s.php"}},
  };
}

// Compared field by field; in a vector of parts their order counts too.
struct FormPart {
  std::string name, filename, data;
  bool operator==(const FormPart&) const = default;
};

std::string param(std::string_view disposition, std::string_view key) {
  std::string k = std::string(key) + "=\"";
  // The leading "; " keeps a search for name from matching inside filename. In form-data;
  // name="doc"; filename="report.txt" the key name gives doc. An absent key gives an empty string,
  // the same as an empty value.
  size_t i = disposition.find("; " + k);
  if (i == std::string_view::npos) return {};
  i += 2 + k.size();
  return std::string(disposition.substr(i, disposition.find('"', i) - i));
}

// The parts of a multipart/form-data body: name, file name and content.
std::vector<FormPart> parts(const testing::Request& r) {
  std::string ct = r.Header("Content-Type");
  size_t b = ct.find("boundary=");
  if (b == std::string::npos) return {};
  // The 9 is the length of "boundary=". Some clients quote the boundary in the header but never in
  // the body, so the quotes are trimmed before the two dashes go in front.
  std::string boundary = "--" + std::string(base::Trim(std::string_view(ct).substr(b + 9), "\""));
  std::vector<FormPart> out;
  std::string_view body = r.body;
  // At the top of each round i stands on a boundary line, and the round ends by moving it to the
  // next one.
  for (size_t i = body.find(boundary); i != std::string_view::npos;) {
    size_t start = i + boundary.size();
    // Two dashes right after the boundary mark the end of the whole body.
    if (body.substr(start, 2) == "--") break;
    // The line break before a boundary belongs to the delimiter, so searching for both together
    // keeps it out of the part's content.
    size_t next = body.find("\r\n" + boundary, start);
    if (next == std::string_view::npos) break;
    // Skips the line break that follows the boundary; the length is shortened by the same 2.
    std::string_view part = body.substr(start + 2, next - start - 2);
    size_t split = part.find("\r\n\r\n");
    std::string_view head = part.substr(0, split);
    std::string disposition;
    // Searching for the value instead of the header name makes the letter case of
    // Content-Disposition irrelevant.
    size_t d = head.find("form-data");
    if (d != std::string_view::npos) disposition = std::string(head.substr(d, head.find("\r\n", d) - d));
    out.push_back({param(disposition, "name"), param(disposition, "filename"),
                   std::string(split == std::string_view::npos ? "" : part.substr(split + 4))});
    i = next + 2;
  }
  return out;
}

struct Case {
  std::string name;
  collection::Request req;
  // When empty, Build gets a null pointer for the authentication.
  std::optional<collection::Auth> auth;
  std::vector<std::string> skip = {};  // languages that cannot send this request as it is
};

std::vector<Case> cases() {
  // The URL is only a path here; each lane puts the address of its own server in front before
  // building.
  auto mk = [](std::string method, std::string path) {
    collection::Request r;
    r.Type = "http";
    r.Method = std::move(method);
    r.URL = std::move(path);
    return r;
  };
  std::vector<Case> out;
  {
    // Mixes escapes already in the URL with a parameter given as plain text, so an escape applied
    // twice or dropped shows up in the query.
    auto r = mk("GET", "/items?q=a%20b&slash=x%2Fy&plus=1%2B1&list=a,b");
    r.Params = {{.Name = "city", .Value = "Бишкек & Ош"}};
    r.Headers = {{.Name = "X-Trace", .Value = "t-1"}, {.Name = "Accept", .Value = "application/json"}};
    out.push_back({"query with escapes and Cyrillic", r, {}});
  }
  {
    auto r = mk("POST", "/users");
    r.Body = collection::Body{.Type = "json",
                              .JSON = "{\"name\": \"Алия \\\"Q\\\"\", \"admin\": false, \"n\": null, "
                                      "\"tags\": [\"a\", 1.50, -2e-3], \"o\": {}}\n"};
    out.push_back({"JSON", r, {}});
  }
  {
    auto r = mk("POST", "/big");
    r.Body = collection::Body{.Type = "json", .JSON = "{\"id\": 12345678901234567890}"};
    // JavaScript numbers are doubles: no program of its can send this literal.
    out.push_back({"integer beyond a double", r, {}, {"fetch", "axios"}});
  }
  {
    auto r = mk("POST", "/form");
    r.Body = collection::Body{.Type = "form", .Form = {{.Name = "a", .Value = "1 & 2"}, {.Name = "b", .Value = "x'y"}}};
    out.push_back({"form", r, {}});
  }
  {
    auto r = mk("POST", "/upload");
    // report.txt here and blob.bin below are relative names; the test writes both files into its
    // temporary directory first.
    r.Body = collection::Body{.Type = "multipart",
                              .Multipart = {{.Name = "title", .Value = "Отчёт"},
                                            {.Name = "doc", .Value = "report.txt", .Type = "file"}}};
    out.push_back({"multipart with a file", r, {}});
  }
  {
    auto r = mk("PUT", "/blob");
    r.Body = collection::Body{.Type = "binary", .File = "blob.bin"};
    out.push_back({"body file", r, {}});
  }
  {
    auto r = mk("DELETE", "/item/7");
    // The colon in the password matters: Basic credentials are split at the first colon only.
    out.push_back({"Basic auth", r, collection::Auth{.Type = "basic", .Basic = collection::BasicAuth{"user", "pa:ss"}}});
  }
  {
    auto r = mk("PATCH", "/it's/here");
    // The line feeds send Python down its triple-quoted path, and the final one must survive shell
    // quoting as well.
    r.Body = collection::Body{.Type = "text", .Text = "Привет, мир\nline `two` with 'quotes' and \"more\"\n"};
    out.push_back({"single quote in the URL, Cyrillic text", r, {}});
  }
  return out;
}

// The snippet arguments the workspace would pass for a built request.
struct Args {
  // At most one of body, fields and bodyFile is filled, as argsFor clears the body when it sets
  // either of the others.
  std::string method, url;
  HeaderRows headers;
  std::string body;
  std::vector<Field> fields;
  std::string bodyFile;
};

Args argsFor(const Case& c, const runner::HTTPRequest& built, const fs::path& dir) {
  Args a{built.Method, built.URL, {}, built.Body.value_or(""), {}, {}};
  const auto& b = c.req.Body;
  bool multipart = b && b->Type == "multipart";
  for (auto& [name, value] : built.Header.Rows()) {
    // Every client sends its own User-Agent, and a multipart client picks its own boundary, so the
    // built Content-Type would not fit its body. Headers dropped here are not compared either,
    // since compare walks this list.
    if (base::EqualFold(name, "User-Agent") || (multipart && base::EqualFold(name, "Content-Type"))) continue;
    a.headers.emplace_back(name, value);
  }
  if (multipart) {
    // The built body is already encoded; the snippet gets the separate fields and encodes them
    // itself.
    a.body.clear();
    for (const auto& kv : b->Multipart) {
      bool file = kv.Type == "file";
      // File paths are made from the temporary directory because the snippet runs in a
      // subdirectory of it.
      a.fields.push_back({kv.Name, file ? (dir / kv.Value).string() : kv.Value, file});
    }
  } else if (b && b->Type == "binary") {
    a.body.clear();
    a.bodyFile = (dir / b->File).string();
  }
  return a;
}

// The differences between what our sender and the snippet put on the wire.
std::vector<std::string> compare(const testing::Request& want, const testing::Request& got, const Args& a,
                                 bool multipart, bool skipBody) {
  std::vector<std::string> diffs;
  auto differ = [&](const std::string& what, const std::string& w, const std::string& g) {
    if (w != g) diffs.push_back(what + ": want [" + w + "], got [" + g + "]");
  };
  differ("method", want.method, got.method);
  differ("path", want.path, got.path);
  differ("query", want.query, got.query);
  // Only headers handed to the snippet are checked, so extras that a client adds, such as
  // Accept-Encoding, pass.
  for (const auto& [name, value] : a.headers) {
    std::string w, g;
    // Joining all values makes a header that is sent twice differ from one sent once.
    for (const auto& v : want.HeaderValues(name)) w += v + "|";
    for (const auto& v : got.HeaderValues(name)) g += v + "|";
    differ("header " + name, w, g);
  }
  if (skipBody) {
    return diffs;
  } else if (multipart) {
    auto wp = parts(want), gp = parts(got);
    // Without the check for empty, two bodies that both yield no parts would count as equal.
    if (wp != gp || wp.empty()) diffs.push_back("multipart parts differ:\n" + want.body + "\n---\n" + got.body);
  } else if (base::ToLower(want.Header("Content-Type")).find("json") != std::string::npos) {
    // Snippets re-indent JSON and sort its keys, so the parsed values are compared, not the bytes.
    // A body that fails to parse on either side counts as a difference.
    auto w = base::ParseJSON(want.body, {.keepNumbers = false});
    auto g = base::ParseJSON(got.body, {.keepNumbers = false});
    if (!w || !g || *w != *g) diffs.push_back("JSON body: want [" + want.body + "], got [" + got.body + "]");
  } else {
    differ("body", want.body, got.body);
  }
  return diffs;
}

TEST(Oracle, SnippetsSendWhatWeSend) {
  testing::TempDir dir;
  dir.Write("report.txt", "quarterly figures\n");
  // The length is explicit because the first byte is zero and would end a plain C string: 4 bytes
  // plus the 7 of " binary" make 11.
  dir.Write("blob.bin", std::string("\x00\x01\xfe\xff binary", 11));
  const auto all = cases();
  // Guards failures, which all lanes append to; skipped is touched by the test's own thread alone.
  std::mutex mu;
  std::vector<std::string> failures, skipped;
  // Declared after what the lanes refer to, so an early exit joins them before that is destroyed.
  // Each lane copies rt, as the loop moves on while it runs.
  std::vector<std::jthread> lanes;
  for (const auto& rt : runtimes()) {
    if (!have(rt.check)) {
      skipped.push_back(rt.lang);
      continue;
    }
    // One lane per language, each with its own server, so the slow compilers run side by side.
    lanes.emplace_back([&, rt] {
      auto fail = [&](const std::string& what) {
        std::lock_guard lock(mu);
        failures.push_back(rt.lang + ": " + what);
      };
      testing::TestServer srv;
      auto ctx = runner::WithFiles(base::Context{}, dir.str(), false);
      fs::path work = dir.path() / ("run-" + rt.lang);
      fs::create_directories(work);
      // Node looks for packages in node_modules beside the importing file, so the link lets the
      // snippet import axios.
      if (rt.lang == "axios") fs::create_directory_symlink(kNodeModules, work / "node_modules");
      for (const auto& c : all) {
        if (std::find(c.skip.begin(), c.skip.end(), rt.lang) != c.skip.end()) continue;
        // A copy, because the lanes share the cases and each needs its own server address.
        collection::Request req = c.req;
        req.URL = srv.URL(req.URL);
        auto built = runner::Build(ctx, req, c.auth ? &*c.auth : nullptr, vars::Scope{});
        // Returning ends the whole lane: when our own side cannot build or send, the language's
        // remaining cases are not tried. A failing program below only moves on to the next case.
        if (!built) return fail(c.name + ": build: " + built.error().message());
        // Emptying the record first and sending our request before the program runs fixes the
        // order: reqs[0] is ours and reqs[1] the snippet's.
        srv.Clear();
        auto res = runner::Send(ctx, *built, {});
        if (!res.Error.empty()) return fail(c.name + ": send: " + res.Error);
        Args a = argsFor(c, *built, dir.path());
        auto snippet = Generate(rt.lang, a.method, a.url, a.headers, a.body, a.fields, a.bodyFile, "");
        if (!snippet) return fail(c.name + ": " + snippet.error().message());
        std::string program = rt.wrap ? rt.wrap(*snippet) : *snippet;
        dir.Write("run-" + rt.lang + "/" + rt.file, program);
        int st = run(rt.argv, work, work / "log");
        auto reqs = srv.Requests();
        // Exactly two, so a program that sends nothing or repeats its request fails even with exit
        // status 0.
        if (st != 0 || reqs.size() != 2) {
          std::string seen;
          for (const auto& q : reqs) seen += q.method + " " + q.target + " on connection " + std::to_string(q.connection) + "\n";
          fail(c.name + ": exit " + std::to_string(st) + ", " + std::to_string(reqs.size()) + " requests\n" + seen + program +
               "\n" + slurp(work / "log"));
          continue;
        }
        bool multipart = c.req.Body && c.req.Body->Type == "multipart";
        // The other languages send the file note instead of the files: only the rest compares.
        bool noteBody = (!a.fields.empty() || !a.bodyFile.empty()) && !rt.writesFiles;
        for (const auto& d : compare(reqs[0], reqs[1], a, multipart, noteBody)) fail(c.name + ": " + d + "\n" + program);
      }
    });
  }
  // Destroying the threads joins them, so failures can then be read without the lock.
  lanes.clear();
  for (const auto& f : failures) ADD_FAILURE() << f;
  if (!skipped.empty()) {
    // A missing runtime is only reported and does not fail the test.
    std::string list;
    for (const auto& s : skipped) list += " " + s;
    std::printf("[ NOTICE ] runtimes not installed, their snippets were not run:%s\n", list.c_str());
  }
}

}  // namespace
}  // namespace corvane::codegen
