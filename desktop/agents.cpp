// The agent set-up: where .mcp.json belongs (the Git work tree's top, else the collection
// folder), whether it names the "corvane" server, and writing that entry so that an agent
// starts `corvane-cli mcp` on the collection.

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>

#include "core/base/atomicfile.h"
#include "core/base/fsutil.h"
#include "core/base/json.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/i18n/i18n.h"
#include "desktop/app.h"
#include "desktop/bridge.h"
#include "desktop/methods.h"

namespace corvane::desktop {
namespace {

using ojson = nlohmann::ordered_json;

const std::string kServerName = "corvane";

// The members of an object in ascending key order (byte order).
ojson sorted(const ojson& object) {
  std::map<std::string, const ojson*> byKey;
  // The map holds pointers into the argument, so values are copied once, into the result. Only
  // this level is reordered: z, mcpServers, a becomes a, mcpServers, z, and nested objects keep
  // their order.
  for (auto it = object.begin(); it != object.end(); ++it) byKey[it.key()] = &it.value();
  ojson out = ojson::object();
  for (const auto& [key, value] : byKey) out[key] = *value;
  return out;
}

}  // namespace

base::Result<ojson> readMCP(const std::string& path) {
  struct stat st{};
  // lstat looks at the link itself, which gives links their own message. A missing file fails here
  // and falls through, so the read below reports the error that WriteMCPConfig tests for NotFound.
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    return base::Fail(i18n::Errorf("это символическая ссылка"));
  }
  auto text = base::ReadFileNoFollow(path);
  if (!text) return base::Fail(text.error());
  if (base::TrimSpace(std::string_view(*text)).empty()) return ojson::object();
  auto doc = base::ParseOrderedJSON(*text, {.keepNumbers = true});
  if (!doc) return base::Fail(doc.error());
  if (doc->is_null()) return ojson::object();
  // Lists, strings and numbers are refused, so callers can look up members in a successful result
  // without checking its type.
  if (!doc->is_object()) return base::Fail(i18n::Errorf("документ должен быть JSON-объектом"));
  return std::move(*doc);
}

std::string findCLI() {
  if (std::string p = base::LookPath("corvane-cli"); !p.empty()) return p;
  std::vector<std::string> dirs{"/usr/local/bin", "/usr/bin", "/opt/homebrew/bin"};
  if (const char* home = std::getenv("HOME"); home && *home) dirs.push_back(base::Join({home, ".local", "bin"}));
  for (const std::string& dir : dirs) {
    std::string cand = base::Join({dir, "corvane-cli"});
    struct stat st{};
    // stat follows links, so a link to the program counts, while a directory of that name is
    // passed over.
    if (::stat(cand.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return cand;
  }
  return {};
}

std::string appExecutable() {
  // Inside an AppImage, /proc/self/exe leads into a temporary mount, whereas APPIMAGE names the
  // image file that can be started again later.
  if (const char* image = std::getenv("APPIMAGE"); image && *image) return image;
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink adds no terminating zero, so the string is built from the returned length.
  std::string path(buf, size_t(n));
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) ? std::string(real) : path;
}

base::Result<desktop::AgentSetup> App::AgentSetup() {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  desktop::AgentSetup a{.Collection = (*w)->Dir, .CLI = findCLI(), .App = appExecutable()};
  // No Git, no repository or an untrusted one: the file goes to the collection folder.
  if (auto r = repo()) {
    a.RepoRoot = r->Root;
    a.Prefix = r->Prefix;
  }
  a.MCPFile = base::Join({a.RepoRoot.empty() ? a.Collection : a.RepoRoot, ".mcp.json"});
  // An unreadable or malformed file just leaves Configured false; the other facts are still
  // returned.
  if (auto doc = readMCP(a.MCPFile)) {
    auto servers = doc->find("mcpServers");
    a.Configured = servers != doc->end() && servers->is_object() && servers->contains(kServerName);
  }
  return a;
}

base::Result<std::string> App::WriteMCPConfig() {
  auto facts = AgentSetup();
  if (!facts) return base::Fail(facts.error());
  const std::string& path = facts->MCPFile;
  ojson doc = ojson::object();
  if (auto read = readMCP(path)) {
    doc = std::move(*read);
  } else if (!read.error().Is(base::ErrorKind::NotFound)) {
    return base::Fail(i18n::Errorf("%s не читается: %v", path, read.error()));
  }
  ojson servers = ojson::object();
  // An mcpServers value that is not an object, such as null, is dropped in favour of an empty one.
  if (auto it = doc.find("mcpServers"); it != doc.end() && it->is_object()) servers = *it;
  // The whole entry is replaced, so its old members disappear. The path is relative to the folder
  // holding .mcp.json: "api" for a collection in a subfolder, "." when both share one folder.
  servers[kServerName] = {{"command", "corvane-cli"},
                                       {"args", {"mcp", facts->Prefix.empty() ? "." : facts->Prefix}}};
  // Servers are sorted here and the top level just before writing, so the same content gives the
  // same bytes each time.
  doc["mcpServers"] = sorted(servers);
  // Replaced whole, so a crash while writing keeps the user's other servers.
  if (auto s = base::WriteFileAtomic(path, base::WriteJSON(sorted(doc), 2) + "\n", 0644); !s) {
    return base::Fail(s.error());
  }
  return path;
}

void bindAgents(Bridge& b, App& a) {
  b.Bind("AgentSetup", a, &App::AgentSetup);
  b.Bind("WriteMCPConfig", a, &App::WriteMCPConfig);
}

}  // namespace corvane::desktop
