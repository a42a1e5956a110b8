// The tools that read, write, delete and check collection files.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/base/format.h"
#include "core/base/fsutil.h"
#include "core/base/json.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/base/utf8.h"
#include "core/collection/jsonform.h"
#include "core/mcpserver/lint.h"
#include "core/mcpserver/tools.h"
#include "core/style/style.h"
#include "core/workspace/normalize.h"
#include "core/workspace/workspace.h"

namespace corvane::mcpserver {
namespace {

using ojson = nlohmann::ordered_json;
namespace fs = std::filesystem;

// 512 * 1024 bytes, the largest text readFile returns. The limit is inclusive: 524288 bytes pass
// and 524289 are refused.
constexpr int64_t kMaxRead = 524288;

// The separator goes before each item but the first, so {"a", "b"} with ", " gives "a, b" and an
// empty list gives an empty string.
std::string joined(const std::vector<std::string>& list, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) out += (i ? std::string(sep) : "") + list[i];
  return out;
}

// Turns lint errors into one failure that lists them; warnings alone don't stop a write. The
// writers call this before they create or save anything, so a refused write leaves the disk as it
// was.
base::Status refuse(const issues& found) {
  auto errs = found.errors();
  if (errs.empty()) return base::Ok();
  return base::Fail(base::Format("not saved:\n- %s", joined(errs, "\n- ")),
                    base::ErrorKind::InvalidInput);
}

// The saved file's text, empty when it cannot be read back.
std::string readBack(const col& c, std::string_view rel) {
  // The text comes from disk and not from the agent's YAML, because defaults, carried-over fields
  // and formatting can make the saved file differ from what was sent.
  auto text = base::ReadFile(base::Join({c.dir, rel}));
  return text ? *text : std::string();
}

// Gives nullopt both when there is no collection and when it fails to load. A write can then still
// go ahead, but without what depends on the loaded collection, such as the next seq and the style
// in writeRequest.
std::optional<collection::Collection> loadIfAny(const col& c) {
  if (!c.exists()) return std::nullopt;
  auto loaded = collection::Load(c.dir);
  if (!loaded) return std::nullopt;
  return std::move(*loaded);
}

ojson vars(const std::vector<collection::Variable>& list) {
  ojson out = ojson::array();
  for (const auto& v : list) {
    ojson o = {{"name", v.Name}};
    if (!v.Secret && !v.Value.empty()) o["value"] = v.Value;
    if (v.Secret) o["secret"] = true;
    out.push_back(std::move(o));
  }
  return out;
}

// Empty fields get no key, which keeps a large listing short. Docs are reduced to a flag and each
// example to its name and status, such as "200 OK (200)"; readFile gives the full text.
ojson requestNode(const collection::Request& r) {
  ojson o = {{"path", r.RelPath}, {"name", r.Name}, {"kind", "request"}};
  if (!r.Type.empty()) o["type"] = r.Type;
  if (!r.Method.empty()) o["method"] = r.Method;
  if (!r.URL.empty()) o["url"] = r.URL;
  if (auto a = authType(r.Auth); !a.empty()) o["auth"] = a;
  if (!base::TrimSpace(r.Docs).empty()) o["hasDocs"] = true;
  if (!r.Examples.empty()) {
    ojson ex = ojson::array();
    for (const auto& e : r.Examples) ex.push_back(base::Format("%s (%d)", e.Name, e.Status));
    o["examples"] = std::move(ex);
  }
  return o;
}

// Declared ahead because folderNode and children call each other, one round for each folder level.
ojson children(const collection::Folder& f);

ojson folderNode(const collection::Folder& f) {
  ojson o = {{"path", f.RelPath}, {"name", f.Name}, {"kind", "folder"}};
  if (auto a = authType(f.Auth); !a.empty()) o["auth"] = a;
  if (!f.Variables.empty()) o["variables"] = vars(f.Variables);
  // A folder without items gets no "children" key, where the top level of the listing writes null
  // for an empty tree.
  if (ojson kids = children(f); !kids.empty()) o["children"] = std::move(kids);
  return o;
}

// Keeps the order that Items() gives. An item's Request is used only when its Folder is null.
ojson children(const collection::Folder& f) {
  ojson out = ojson::array();
  for (const auto& item : f.Items()) {
    out.push_back(item.Folder ? folderNode(*item.Folder) : requestNode(*item.Request));
  }
  return out;
}

// An empty list gives [] and not null, so "errors" and "warnings" in the validation result are
// arrays even when there is nothing to tell.
ojson strings(const std::vector<std::string>& list) {
  ojson out = ojson::array();
  for (const auto& s : list) out.push_back(s);
  return out;
}

}  // namespace

// A missing collection is a normal answer here, with exists false and a hint, so an agent can
// start with this call. Otherwise the keys appear in the order they are assigned below, since
// ordered_json keeps insertion order; moving an assignment changes the output.
base::Result<std::string> listCollection(const Server& s, std::string_view args) {
  auto c = target(s, args);
  if (!c) return base::Fail(c.error());
  if (!c->exists()) {
    return base::WriteJSON(
        ojson{{"dir", c->dir},
              {"exists", false},
              {"hint", "No collection here yet. write_collection (or the first write_request) "
                       "creates it."}},
        2);
  }
  auto loaded = collection::Load(c->dir);
  if (!loaded) return base::Fail(loaded.error());
  const auto& col = *loaded;
  ojson out;
  out["auth"] = authType(col.Auth);
  out["dir"] = c->dir;
  ojson envs = ojson::array();
  for (const auto& e : col.Environments) {
    envs.push_back(ojson{{"file", e.FileName}, {"name", e.Name}, {"variables", vars(e.Variables)}});
  }
  out["environments"] = std::move(envs);
  out["exists"] = true;
  out["name"] = col.Name;
  if (!col.Scenarios.empty()) {
    ojson list = ojson::array();
    for (const auto& sc : col.Scenarios) {
      ojson steps = ojson::array();
      for (const auto& st : sc.Steps) {
        // Steps that name no request are skipped, so a position in this list can differ from the
        // step's position in the file.
        if (!st.Request.empty()) steps.push_back(st.Request);
      }
      list.push_back(ojson{{"name", sc.Name}, {"path", sc.RelPath}, {"steps", steps}});
    }
    out["scenarios"] = std::move(list);
  }
  if (col.Style) {
    // With exceptions turned off by the last argument, text that doesn't parse gives a discarded
    // value instead of throwing out of the handler.
    out["style"] = ojson::parse(collection::ToJSON(*col.Style), nullptr, false);
    out["styleNote"] =
        "Follow the collection style: language, requestNames, exampleNames, fileNames and the "
        "docs template (its headings are required). Bodies are formatted on write.";
  }
  ojson tree = col.Root ? children(*col.Root) : ojson::array();
  // Both a missing root and a root without items end up as null, not as [].
  out["tree"] = tree.empty() ? ojson(nullptr) : std::move(tree);
  // Files the loader could not take don't fail the listing: they are named here with their errors,
  // next to everything that did load.
  if (!col.Problems.empty()) {
    ojson list = ojson::array();
    for (const auto& p : col.Problems) list.push_back(ojson{{"relPath", p.RelPath}, {"error", p.Error}});
    out["unreadable"] = std::move(list);
  }
  out["variables"] = vars(col.Variables);
  return base::WriteJSON(out, 2);
}

// Answers with a folder's entries or a regular file's text; an empty path means the collection
// folder itself. Most messages repeat the path as the agent sent it, while the folder heading uses
// the cleaned one.
base::Result<std::string> readFile(const Server& s, std::string_view args) {
  auto c = target(s, args);
  if (!c) return base::Fail(c.error());
  std::string path;
  if (auto st = parseArgs(args, {{.name = "path", .text = &path}}); !st) return base::Fail(st.error());
  auto p = c->cleanRel(path);
  if (!p) return base::Fail(p.error());
  const auto& [rel, abs] = *p;
  struct stat st {};
  // stat follows links, so a link is judged by the type and size of what it leads to. deletePath
  // uses lstat for the opposite reason.
  if (::stat(abs.c_str(), &st) != 0) return base::Fail(base::Format("%s: not found", path));
  if (S_ISDIR(st.st_mode)) {
    std::error_code ec;
    std::vector<std::string> names;
    // The overloads with an error code end the loop instead of throwing, so ec has to be looked at
    // after the loop: a failure halfway would otherwise pass as a short listing.
    for (fs::directory_iterator it(abs, ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (name.starts_with('.')) continue;
      // Has its own error code, so that one entry whose type can't be read doesn't end the
      // listing. Such an entry is shown without a slash.
      std::error_code dirEc;
      names.push_back(it->is_directory(dirEc) ? name + "/" : name);
    }
    if (ec) return base::Fail(base::ErrnoError(ec.value(), "open", abs));
    // The directory iterator gives entries in no defined order; sorting makes the answer the same
    // each time.
    std::sort(names.begin(), names.end());
    return (rel.empty() ? std::string(".") : rel) + ":\n" + joined(names, "\n");
  }
  // Devices and pipes could block or never end: only regular files are read.
  if (!S_ISREG(st.st_mode)) return base::Fail(base::Format("%s is not a regular file", path));
  // Checked before reading, so that a huge file isn't loaded just to be refused. The size is
  // tested again on the text, since the file can grow between the two calls.
  if (st.st_size > kMaxRead) {
    return base::Fail(base::Format("%s is too large (%d bytes)", path, int64_t(st.st_size)));
  }
  auto text = base::ReadFile(abs);
  if (!text) return base::Fail(text.error());
  if (int64_t(text->size()) > kMaxRead) {
    return base::Fail(base::Format("%s is too large (%d bytes)", path, int64_t(text->size())));
  }
  if (!base::ValidUTF8(*text)) {
    return base::Fail(
        base::Format("%s is a binary file (%d bytes)", path, int64_t(text->size())));
  }
  return *text;
}

// Checks come first, then fields are carried over from an existing file, then lint runs. Only
// after that are the collection created if needed and the request saved. Keep this order: a
// refusal must not leave a new collection or a half-updated request behind.
base::Result<std::string> writeRequest(const Server& s, std::string_view args) {
  auto c = target(s, args);
  if (!c) return base::Fail(c.error());
  std::string folder, path, yaml;
  std::optional<bool> keep;
  if (auto st = parseArgs(args, {{.name = "folder", .text = &folder},
                                 {.name = "path", .text = &path},
                                 {.name = "yaml", .text = &yaml},
                                 {.name = "keep_examples", .flag = &keep}});
      !st) {
    return base::Fail(st.error());
  }
  if (base::TrimSpace(yaml).empty()) return base::Fail("yaml is empty");
  collection::Request r;
  if (auto st = strictYAML(yaml, r); !st) return base::Fail(st.error());
  // The folder argument counts only when no path is sent. The path picked from folder and name
  // still goes through the checks below, like one the agent sent.
  if (base::TrimSpace(path).empty()) {
    auto picked = c->newRequestPath(folder, r.Name);
    if (!picked) return base::Fail(picked.error());
    path = *picked;
  }
  auto p = c->cleanRel(path);
  if (!p) return base::Fail(p.error());
  const auto& [rel, abs] = *p;
  if (rel.empty() || !isYAMLName(rel)) {
    return base::Fail("path must be a .yaml file inside the collection, e.g. users/get-user.yaml");
  }
  // Only the root file is barred by this test, so x/corvane.yaml is an ordinary request.
  // folder.yaml is barred at every depth, because the next test looks at the last path part alone.
  if (rel == "corvane.yaml") return base::Fail("corvane.yaml is the collection file: use write_collection");
  if (base::Base(rel) == "folder.yaml") return base::Fail("folder.yaml holds folder settings: use write_folder");
  if (rel.starts_with("environments/")) {
    return base::Fail("environments/ holds environments: use write_environment");
  }
  if (r.Type.empty()) r.Type = "http";
  r.RelPath = rel;

  std::string status = "created";
  // A file that can be read counts as an update even when it doesn't decode. In that case neither
  // its examples nor its seq are carried over, and the new YAML replaces it whole.
  if (auto old = base::ReadFile(abs)) {
    status = "updated";
    collection::Request prev;
    bool decoded = collection::Unmarshal(*old, prev).has_value();
    // Examples survive an update unless keep_examples is false or the new YAML has its own
    // examples key. An agent can thus change a URL without sending the examples again.
    if (decoded && keep.value_or(true) && !hasKey(yaml, "examples") && !prev.Examples.empty()) {
      r.Examples = prev.Examples;
      status = base::Format("updated (kept %d examples)", int64_t(prev.Examples.size()));
    }
    // An update that leaves seq out keeps the request's place in its folder.
    if (decoded && !hasKey(yaml, "seq")) r.Seq = prev.Seq;
  }
  auto loaded = loadIfAny(*c);
  linter lint = newLinter(loaded ? &*loaded : nullptr);
  issues found = lint.request(r);
  if (auto st = refuse(found); !st) return base::Fail(st.error());
  // Runs after lint for the sake of refusals. Its result tells report whether this write also
  // created the collection.
  auto created = c->ensure();
  if (!created) return base::Fail(created.error());
  // Numbers new requests only, and only in a collection that loaded before this write: the first
  // request of a new one keeps 0. With siblings at 1, 2 and 3 the result is 4. A new file that
  // says seq: 0 is numbered as well, whereas an update keeps the 0 it sends.
  if (status == "created" && r.Seq == 0 && loaded) {
    // A request at the top level has "." as its directory, while nextSeq is given "" for the root.
    std::string dir = base::Dir(rel);
    r.Seq = nextSeq(*loaded, dir == "." ? "" : dir);
  }
  workspace::Normalize(r);
  // Formatting works on the normalized request and needs the style of the loaded collection, so it
  // is skipped when none was loaded.
  if (loaded) style::Format(&r, loaded->Style);
  if (auto st = collection::SaveRequest(c->dir, r); !st) return base::Fail(st.error());
  return report(status + " " + rel, *created, readBack(*c, rel), found.warnings());
}

// Replaces the folder's settings and not its contents. Of the old folder.yaml only seq is carried
// over: variables, auth or scripts left out of the YAML are dropped, and a missing name becomes
// the last path part rather than the old name.
base::Result<std::string> writeFolder(const Server& s, std::string_view args) {
  auto c = target(s, args);
  if (!c) return base::Fail(c.error());
  std::string path, yaml;
  if (auto st = parseArgs(args, {{.name = "path", .text = &path}, {.name = "yaml", .text = &yaml}});
      !st) {
    return base::Fail(st.error());
  }
  if (path.ends_with('/')) path.pop_back();
  auto p = c->cleanRel(path);
  if (!p) return base::Fail(p.error());
  const std::string rel = p->first;
  // environments is reserved at the top level only, so users/environments passes. A path that
  // looks like a YAML file is refused, since a folder of that name could be mistaken for a
  // request.
  if (rel.empty() || rel == "environments" || rel.starts_with("environments/") || isYAMLName(rel)) {
    return base::Fail("path must be a folder inside the collection, e.g. users");
  }
  collection::Folder f;
  if (auto st = strictYAML(yaml, f); !st) return base::Fail(st.error());
  if (!hasKey(yaml, "seq")) {
    collection::Folder prev;
    auto old = base::ReadFile(base::Join({p->second, "folder.yaml"}));
    if (old && collection::Unmarshal(*old, prev)) f.Seq = prev.Seq;
  }
  auto loaded = loadIfAny(*c);
  linter lint = newLinter(loaded ? &*loaded : nullptr);
  issues found = lint.auth(rel + "/folder.yaml", f.Auth);
  if (auto st = refuse(found); !st) return base::Fail(st.error());

  std::vector<std::string> notes;
  // Built up field by field, so that just these settings reach the saver and nothing else the YAML
  // decoded into.
  collection::Folder out;
  for (auto v : workspace::cleanVars(f.Variables)) {
    if (v.Secret) {
      notes.push_back(base::Format(
          "variable %q: folder variables are stored in Git, secret dropped; declare secrets in "
          "an environment",
          v.Name));
      // The declaration stays but becomes a plain variable without a value: {key, "v", secret} is
      // saved as the name key alone. The value is cleared here, before the save, and the note
      // tells the agent about it.
      v.Secret = false;
      v.Value.clear();
    }
    out.Variables.push_back(std::move(v));
  }
  out.Name = base::TrimSpace(f.Name).empty() ? base::Base(rel) : f.Name;
  out.Seq = f.Seq;
  out.Auth = cleanAuth(f.Auth);
  out.Scripts = cleanScripts(f.Scripts);
  auto created = c->ensure();
  if (!created) return base::Fail(created.error());
  if (auto st = collection::SaveFolder(c->dir, rel, out); !st) return base::Fail(st.error());
  for (const auto& w : found.warnings()) notes.push_back(w);
  return report("saved " + rel + "/folder.yaml", *created, readBack(*c, rel + "/folder.yaml"), notes);
}

// The sent YAML replaces the root record. Style is the one field taken from the existing file when
// the YAML leaves it out; omitted variables, auth and scripts are gone after the save.
base::Result<std::string> writeCollection(const Server& s, std::string_view args) {
  auto c = target(s, args);
  if (!c) return base::Fail(c.error());
  std::string yaml;
  if (auto st = parseArgs(args, {{.name = "yaml", .text = &yaml}}); !st) return base::Fail(st.error());
  // Replacing the root file with an empty record would drop its variables and auth.
  if (base::TrimSpace(yaml).empty()) return base::Fail("yaml is empty");
  collection::Collection root;
  if (auto st = strictYAML(yaml, root); !st) return base::Fail(st.error());
  if (root.Version > 1) {
    return base::Fail(base::Format("version %d is not supported (max %d)", root.Version, 1));
  }
  if (base::TrimSpace(root.Name).empty()) root.Name = base::Base(c->dir);
  linter lint = newLinter(nullptr);
  issues found = lint.auth("corvane.yaml", root.Auth);
  // The root has nothing above it to inherit from. The rule is added here because the same auth
  // check also serves folders and requests, where inherit is valid.
  if (root.Auth && root.Auth->Type == "inherit") {
    found.add(true, "corvane.yaml", "auth: inherit is only valid on folders and requests");
  }
  if (auto st = refuse(found); !st) return base::Fail(st.error());
  std::vector<std::string> notes = found.warnings();
  root.Variables = stripSecrets(std::move(root.Variables), notes, "corvane.yaml is stored in Git");
  root.Auth = cleanAuth(root.Auth);
  // At the root, none means the same as no auth, so it is stored as an absent field.
  if (root.Auth && root.Auth->Type == "none") root.Auth.reset();
  root.Scripts = cleanScripts(root.Scripts);
  root.Style = workspace::NormStyle(root.Style);
  // Must be taken before Init, which creates the collection; the style choice and the final report
  // both need the earlier state.
  bool existed = c->exists();
  // Three cases: a style key in the YAML decides for itself, even if normalizing leaves nothing of
  // it; without the key an existing collection keeps its current style; a new collection starts
  // with an indent of 2.
  if (!root.Style && !hasKey(yaml, "style")) {
    if (existed) {
      if (auto current = collection::Load(c->dir)) root.Style = current->Style;
    } else {
      root.Style.emplace();
      root.Style->Indent = 2;
    }
  }
  // Init sets up a new collection with just a name, and SaveRoot then writes the full record over
  // it, so the two can't be swapped.
  if (!existed) {
    if (auto st = workspace::Init(c->dir, root.Name); !st) return base::Fail(st.error());
  }
  if (auto st = collection::SaveRoot(c->dir, root); !st) return base::Fail(st.error());
  return report("saved corvane.yaml", !existed, readBack(*c, "corvane.yaml"), notes);
}

base::Result<std::string> writeEnvironment(const Server& s, std::string_view args) {
  auto c = target(s, args);
  if (!c) return base::Fail(c.error());
  std::string file, yaml;
  if (auto st = parseArgs(args, {{.name = "file", .text = &file}, {.name = "yaml", .text = &yaml}});
      !st) {
    return base::Fail(st.error());
  }
  // Accepts the path form as well: "environments/local" and "local" name the same file.
  file = base::TrimPrefix(base::TrimSpace(file), "environments/");
  // Refusing both kinds of slash keeps the file directly in environments/, and refusing a leading
  // dot covers "..", "." and hidden names.
  if (file.empty() || file.find_first_of("/\\") != std::string::npos || file.starts_with('.')) {
    return base::Fail("file must be a plain file name like local.yaml");
  }
  if (!isYAMLName(file)) file += ".yaml";
  // The folder itself may be a link: the same containment check as every other write.
  auto p = c->cleanRel("environments/" + file);
  if (!p) return base::Fail(p.error());
  if (base::TrimSpace(yaml).empty()) return base::Fail("yaml is empty");
  collection::Environment env;
  if (auto st = strictYAML(yaml, env); !st) return base::Fail(st.error());
  if (base::TrimSpace(env.Name).empty()) {
    // The name defaults to the file name without its extension, so local.yaml gives local.
    env.Name = base::TrimSuffix(base::TrimSuffix(file, ".yaml"), ".yml");
  }
  env.FileName = file;
  std::vector<std::string> notes;
  // Values of secrets are removed before anything is saved, and notes collects a message for each.
  // The secret flag stays, unlike in writeFolder, so token is still declared as a secret.
  env.Variables = stripSecrets(std::move(env.Variables), notes, "environment files are stored in Git");
  auto created = c->ensure();
  if (!created) return base::Fail(created.error());
  if (auto st = collection::SaveEnvironment(c->dir, file, env.Name, env.Color, env.Variables); !st) {
    return base::Fail(st.error());
  }
  return report("saved environments/" + file, *created, readBack(*c, "environments/" + file), notes);
}

// Needs an existing collection, because the steps refer to its requests. It therefore creates
// none, and report is told false.
base::Result<std::string> writeScenario(const Server& s, std::string_view args) {
  auto c = target(s, args);
  if (!c) return base::Fail(c.error());
  std::string path, yaml;
  if (auto st = parseArgs(args, {{.name = "path", .text = &path}, {.name = "yaml", .text = &yaml}});
      !st) {
    return base::Fail(st.error());
  }
  if (base::TrimSpace(yaml).empty()) return base::Fail("yaml is empty");
  collection::Scenario sc;
  if (auto st = strictYAML(yaml, sc); !st) return base::Fail(st.error());
  if (!c->exists()) {
    return base::Fail("the collection doesn't exist yet: write corvane.yaml and the requests first");
  }
  std::string rel;
  if (!base::TrimSpace(path).empty()) {
    auto p = c->cleanRel(path);
    if (!p) return base::Fail(p.error());
    rel = p->first;
    // A sent path may lie in any folder of the collection; what makes it a scenario is the file
    // name's ending.
    if (!collection::IsScenarioFile(rel)) {
      return base::Fail(
          "a scenario file name ends with .scenario.yaml, e.g. scenarios/checkout.scenario.yaml");
    }
  } else {
    if (base::TrimSpace(sc.Name).empty()) return base::Fail("name is required");
    // "Checkout flow" becomes scenarios/checkout-flow.scenario.yaml. No free name is looked for
    // here, in contrast to a request without a path.
    auto p = c->cleanRel("scenarios/" + collection::Slug(sc.Name) + ".scenario.yaml");
    if (!p) return base::Fail(p.error());
    rel = p->first;
  }
  // A collection that fails to load stops this write, where writeRequest and writeFolder go on
  // without it: steps can't be checked against unknown requests.
  auto loaded = collection::Load(c->dir);
  if (!loaded) return base::Fail(loaded.error());
  linter lint = newLinter(&*loaded);
  issues found = lint.scenario(rel, sc);
  if (auto st = refuse(found); !st) return base::Fail(st.error());
  // SaveScenario gets no separate path, so the target has to be set in the record first.
  sc.RelPath = rel;
  if (auto st = collection::SaveScenario(c->dir, sc); !st) return base::Fail(st.error());
  return report("saved " + rel, false, readBack(*c, rel), found.warnings());
}

base::Result<std::string> deletePath(const Server& s, std::string_view args) {
  auto c = target(s, args);
  if (!c) return base::Fail(c.error());
  std::string path;
  if (auto st = parseArgs(args, {{.name = "path", .text = &path}}); !st) return base::Fail(st.error());
  std::string trimmed = path;
  if (trimmed.ends_with('/')) trimmed.pop_back();
  auto p = c->cleanRel(trimmed);
  if (!p) return base::Fail(p.error());
  const auto& [rel, abs] = *p;
  // Bars the collection folder, its root file and the environments folder as a whole. A single
  // file such as environments/local.yaml can still be deleted.
  if (rel.empty() || rel == "corvane.yaml" || rel == "environments") {
    return base::Fail(base::Format("%q cannot be deleted with this tool", path));
  }
  // lstat: a link is removed itself, never what it points to.
  struct stat st {};
  if (::lstat(abs.c_str(), &st) != 0) return base::Fail(base::Format("%s: not found", rel));
  std::error_code ec;
  // A link to a folder is not a directory to lstat, so it goes to the plain remove below and its
  // target stays whole.
  if (S_ISDIR(st.st_mode)) {
    fs::remove_all(abs, ec);
    if (ec) return base::Fail(base::ErrnoError(ec.value(), "remove", abs));
    return "deleted folder " + rel;
  }
  fs::remove(abs, ec);
  if (ec) return base::Fail(base::ErrnoError(ec.value(), "remove", abs));
  return "deleted " + rel;
}

// Reports findings as a result, not as a failure: the call itself fails only when the target, the
// collection or its loading does.
base::Result<std::string> validateCollection(const Server& s, std::string_view args) {
  auto c = target(s, args);
  if (!c) return base::Fail(c.error());
  auto loaded = c->load();
  if (!loaded) return base::Fail(loaded.error());
  linter lint = newLinter(&*loaded);
  issues found = lint.collection();
  // Scenarios are checked one by one and added after the findings of the request tree. The
  // linter's hints and counts are read below, once these checks have run.
  for (const auto& sc : loaded->Scenarios) found.append(lint.scenario(sc.RelPath, sc));
  auto errs = found.errors();
  ojson out;
  out["errors"] = strings(errs);
  if (!lint.hints.empty()) out["hints"] = strings(lint.hints);
  // Warnings and hints don't count against ok; a single error does.
  out["ok"] = errs.empty();
  out["stats"] = ojson{{"environments", loaded->Environments.size()},
                       {"folders", lint.folders},
                       {"requests", lint.requests}};
  out["warnings"] = strings(found.warnings());
  return base::WriteJSON(out, 2);
}

}  // namespace corvane::mcpserver
