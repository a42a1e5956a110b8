// The collection one tool call works on and the helpers the collection tools share.
#include <sys/stat.h>

#include <algorithm>

#include "core/base/format.h"
#include "core/base/fsutil.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/base/yaml.h"
#include "core/mcpserver/tools.h"
#include "core/workspace/normalize.h"
#include "core/workspace/workspace.h"

namespace corvane::mcpserver {

// Ties a tool call to a collection directory and holds steps the collection tools share. target()
// resolves the collection argument to a col, whose methods load or create the collection and turn
// caller paths into paths under dir. The free functions check YAML strictly, choose sequence
// numbers, clean records and compose the result text. Whether a collection exists is judged solely
// by stat on corvane.yaml, so load() refuses a directory without it and ensure() initializes one.
bool col::exists() const {
  struct stat st {};
  return ::stat(base::Join({dir, "corvane.yaml"}).c_str(), &st) == 0;
}

base::Result<collection::Collection> col::load() const {
  if (!exists()) {
    return base::Fail(base::Format(
        "no collection in %s yet: write_collection or write_request creates it", dir));
  }
  return collection::Load(dir);
}

// True means this call created the collection, which is the sense of the created flag of report().
base::Result<bool> col::ensure() const {
  if (exists()) return false;
  if (auto st = workspace::Init(dir, ""); !st) return base::Fail(st.error());
  return true;
}

// Returns the cleaned relative path and the absolute one. Empty text, "." and "./" stand for the
// root and give an empty relative path with dir.
base::Result<std::pair<std::string, std::string>> col::cleanRel(std::string_view path) const {
  std::string p(base::TrimSpace(path));
  if (p.starts_with("./")) p.erase(0, 2);
  if (p.empty() || p == ".") return std::pair<std::string, std::string>{"", dir};
  auto abs = collection::SafeJoin(dir, p);
  if (!abs) return base::Fail(abs.error());
  std::string rel = base::Clean(p);
  // Looks at the start of each path segment, so users/.git/x is refused as well as .corvane/x.
  for (std::string_view rest = rel;;) {
    size_t slash = rest.find('/');
    if (rest.starts_with('.')) {
      return base::Fail(
          base::Format("%s: hidden files and .corvane/ are not part of the collection", rel));
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return std::pair<std::string, std::string>{rel, *abs};
}

// Tries slug.yaml, then slug-2.yaml up to slug-999.yaml, and takes the first that cannot be read
// or that already holds a request of the same name, ignoring case. Saving a request again thus
// finds its own file, while a different name with the same slug moves on to the next number.
base::Result<std::string> col::newRequestPath(std::string_view folder,
                                              std::string_view name) const {
  std::string f(base::Trim(base::TrimSpace(folder), "/"));
  if (f == ".") f.clear();
  std::string want(base::TrimSpace(name));
  if (want.empty()) return base::Fail("the request has no name");
  std::string slug = collection::Slug(want);
  for (int n = 1; n <= 999; ++n) {
    std::string cand = n == 1 ? slug : base::Format("%s-%d", slug, n);
    auto paths = cleanRel(f.empty() ? cand + ".yaml" : f + "/" + cand + ".yaml");
    if (!paths) return base::Fail(paths.error());
    auto text = base::ReadFile(paths->second);
    if (!text) return paths->first;
    collection::Request old;
    if (collection::Unmarshal(*text, old) &&
        base::EqualFold(base::TrimSpace(old.Name), want)) {
      return paths->first;
    }
  }
  return base::Fail("cannot pick a file name");
}

// Only the collection member is read here; other members match no field and are ignored. Without
// it, resolve() receives an empty name.
base::Result<col> target(const Server& s, std::string_view args) {
  std::string name;
  (void)parseArgs(args, {{.name = "collection", .text = &name}});
  auto dir = s.resolve(name);
  if (!dir) return base::Fail(dir.error());
  return col{*dir};
}

namespace {
// Blank text succeeds without touching record, so whatever the caller put there stands.
template <class R>
base::Status strict(std::string_view text, R& record) {
  if (base::TrimSpace(text).empty()) return base::Ok();
  // The reader would take a NUL for the end of the text and decode what comes before it.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) {
    int64_t line = 1 + std::count(text.begin(), text.begin() + std::ptrdiff_t(nul), '\n');
    return base::Fail(base::Format("YAML: yaml: line %d: a NUL byte is not allowed", line),
                      base::ErrorKind::InvalidInput);
  }
  if (auto st = collection::Unmarshal(text, record, {.Strict = true}); !st) {
    return base::Fail(base::Format("YAML: %v", st.error().message()),
                      base::ErrorKind::InvalidInput);
  }
  return base::Ok();
}
}  // namespace

base::Status strictYAML(std::string_view t, collection::Request& r) { return strict(t, r); }
base::Status strictYAML(std::string_view t, collection::Folder& r) { return strict(t, r); }
base::Status strictYAML(std::string_view t, collection::Collection& r) { return strict(t, r); }
base::Status strictYAML(std::string_view t, collection::Environment& r) { return strict(t, r); }
base::Status strictYAML(std::string_view t, collection::Scenario& r) { return strict(t, r); }

// Folders and requests share one sequence: with a subfolder at 2 and requests at 1 and 5 the
// result is 6. The result is 0 for an unknown folder and for one where nothing has a positive Seq,
// so an unnumbered folder stays unnumbered.
int64_t nextSeq(const collection::Collection& c, std::string_view folder) {
  std::string f(folder == "." ? std::string_view() : folder);
  auto node = c.FindFolder(f);
  if (!node) return 0;
  int64_t top = 0;
  for (const auto& sub : node->Folders) top = std::max(top, sub->Seq);
  for (const auto& r : node->Requests) top = std::max(top, r->Seq);
  return top > 0 ? top + 1 : 0;
}

bool isYAMLName(std::string_view name) {
  return name.ends_with(".yaml") || name.ends_with(".yml");
}

// Text that does not parse, or whose top level is not a mapping, counts as not having the key.
bool hasKey(std::string_view yaml, std::string_view key) {
  auto root = base::yaml::Parse(yaml);
  return root && *root && (*root)->IsMapping() && (*root)->Get(key) != nullptr;
}

std::string report(std::string_view head, bool created, std::string_view saved,
                   const std::vector<std::string>& warnings) {
  std::string out(head);
  if (created) out += "\n(created the collection: corvane.yaml, .gitignore, .gitattributes)";
  if (!warnings.empty()) {
    out += "\n\nWarnings:\n- ";
    for (size_t i = 0; i < warnings.size(); ++i) out += (i ? "\n- " : "") + warnings[i];
  }
  if (!saved.empty()) {
    out += "\n\nSaved file:\n";
    out += saved;
  }
  return out;
}

// The workspace's own request-level cleaning: "inherit" and an empty type become no block.
std::optional<collection::Auth> cleanAuth(const std::optional<collection::Auth>& a) {
  return workspace::normAuth(a, workspace::AuthLevel::Request);
}

std::optional<collection::Scripts> cleanScripts(const std::optional<collection::Scripts>& s) {
  return workspace::normScripts(s);
}

// A secret variable stays in the list but loses its value, and a message is appended to notes. A
// secret that had no value adds no message.
std::vector<collection::Variable> stripSecrets(std::vector<collection::Variable> vars,
                                               std::vector<std::string>& notes,
                                               std::string_view where) {
  std::vector<collection::Variable> out;
  for (auto& v : workspace::cleanVars(vars)) {
    if (v.Secret && !v.Value.empty()) {
      v.Value.clear();
      notes.push_back(base::Format(
          "variable %q is secret: its value was not written (%s); the user sets it in the app",
          v.Name, where));
    }
    out.push_back(std::move(v));
  }
  return out;
}

std::string authType(const std::optional<collection::Auth>& a) { return a ? a->Type : ""; }

}  // namespace corvane::mcpserver
