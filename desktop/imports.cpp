// Import: previews of files, folders, pasted text and addresses; writing the pending import
// as a new collection or into the open one, with secret values going to the secret store;
// and cURL command lines turned into requests and back.

#include <chrono>

#include "core/base/path.h"
#include "core/base/text.h"
#include "core/collection/paths.h"
#include "core/i18n/i18n.h"
#include "desktop/app.h"
#include "desktop/bridge.h"
#include "desktop/methods.h"

namespace corvane::desktop {
namespace {

namespace wsp = corvane::workspace;

// Turns foreign formats into a collection in two steps. The ImportFrom methods parse a file, text
// or address and hand the result to preview, which keeps it as the pending import and returns a
// summary; ImportNew or ImportInto then writes a copy of it. A failed parse returns before
// preview, so the earlier pending import stays. The pending result has its own lock, held for the
// copy and not during disk work. The cURL methods stand apart and do not touch it.
constexpr std::chrono::seconds kCurlLimit{30};

bool blank(std::string_view text) { return base::TrimSpace(text).empty(); }

}  // namespace

// The summary is filled before the move, because result has given its contents away afterwards.
// The lock covers just the assignment.
ImportPreview App::preview(importer::Result result) {
  ImportPreview p{.Format = result.Format, .Name = result.Name, .Warnings = result.Warnings};
  importer::Stats st = result.Stats();
  p.Requests = st.Requests;
  p.Folders = st.Folders;
  for (const collection::Environment& e : result.Environments) p.Environments.push_back(e.Name);
  std::lock_guard l(pending.mu);
  pending.result = std::move(result);
  return p;
}

// The returned callback owns what it needs: dir is a copy and st shares the store, so it does not
// depend on folder or on this App staying alive. The path is made absolute because it becomes part
// of the secret's scope, and two spellings of one folder should lead to one scope.
importer::SecretSaver App::secretSaver(const std::string& folder) {
  auto abs = wsp::Absolute(folder);
  std::string dir = abs ? *abs : folder;
  std::shared_ptr<const secrets::Store> st = store;
  return [dir, st](std::string_view fileName, std::string_view name, std::string_view value) -> base::Status {
    if (!st) return base::Ok();
    return st->Set(secrets::Scope(dir, fileName), name, value);
  };
}

// Returns the chosen path and reads nothing; ImportFromPath does the import.
base::Result<std::string> App::PickImportFile() {
  return shell().OpenFile(
      {.Title = i18n::T("Файл для импорта"),
       .Filters = {{i18n::T("Postman / OpenAPI / Insomnia / HAR / Bruno (*.json, *.yaml, *.yml, *.har, *.bru)"),
                    "*.json;*.yaml;*.yml;*.har;*.bru"},
                   {i18n::T("Все файлы"), "*"}}});
}

base::Result<ImportPreview> App::ImportFromPath(std::string path) {
  auto r = importer::Path(path);
  if (!r) return base::Fail(r.error());
  return preview(std::move(*r));
}

base::Result<ImportPreview> App::ImportFromText(std::string text) {
  if (blank(text)) return base::Fail(i18n::Errorf("пустой текст"));
  // Pasted text has no file name, so a fixed one without an extension is passed.
  auto r = importer::File("pasted", text);
  if (!r) return base::Fail(r.error());
  return preview(std::move(*r));
}

base::Result<ImportPreview> App::ImportFromFile(std::string fileName, std::string content) {
  if (blank(content)) return base::Fail(i18n::Errorf("пустой текст"));
  auto r = importer::File(fileName, content);
  if (!r) return base::Fail(r.error());
  return preview(std::move(*r));
}

base::Result<ImportPreview> App::ImportFromURL(std::string address, std::string headerLine) {
  auto r = importer::URL(netCtx(), address, headerLine);
  if (!r) return base::Fail(r.error());
  return preview(std::move(*r));
}

base::Result<CollectionInfo> App::ImportNew(std::string parent, std::string name) {
  importer::Result result;
  {
    std::lock_guard l(pending.mu);
    if (!pending.result) return base::Fail(i18n::Errorf("нечего импортировать"));
    // The name is written into the pending import itself and stays there: after "Shop Copy", a
    // later call with a blank name uses "Shop Copy" again.
    if (!blank(name)) pending.result->Name = base::TrimSpace(name);
    result = *pending.result;
  }
  // The folder comes from the name: "Shop Api" under /work becomes /work/shop-api. The same target
  // goes to secretSaver, so the secrets are filed under the folder that is opened next.
  std::string target = base::Join({parent, collection::Slug(result.Name)});
  if (auto s = importer::WriteNew(target, result, secretSaver(target)); !s) return base::Fail(s.error());
  return openExisting(target);
}

base::Result<importer::Report> App::ImportInto(std::string folder) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  importer::Result result;
  {
    std::lock_guard l(pending.mu);
    if (!pending.result) return base::Fail(i18n::Errorf("нечего импортировать"));
    result = *pending.result;
  }
  // The saver gets the collection's root and not folder, because secrets are scoped by collection
  // and file name.
  auto report = importer::WriteInto((*w)->Dir, folder, result, secretSaver((*w)->Dir));
  if (!report) return base::Fail(report.error());
  // The open workspace has to reload to show the new files. If that fails, the error is returned
  // although the import is already on disk.
  if (auto s = (*w)->Reload(); !s) return base::Fail(s.error());
  return report;
}

base::Result<collection::Request> App::ParseCurl(std::string command) {
  auto r = importer::Curl(command);
  if (!r) return base::Fail(r.error());
  return std::move(r->Request);
}

base::Result<std::string> App::CopyAsCurl(collection::Request request, std::string envFile) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  // The limit is tied to c, so cancel comes after Snippet has returned.
  auto [c, cancel] = base::WithTimeout(netCtx(), kCurlLimit);
  auto out = (*w)->Snippet(c, request, envFile, "curl");
  cancel();
  return out;
}

void bindImports(Bridge& b, App& a) {
  b.Bind("PickImportFile", a, &App::PickImportFile);
  b.Bind("ImportFromPath", a, &App::ImportFromPath);
  b.Bind("ImportFromText", a, &App::ImportFromText);
  b.Bind("ImportFromFile", a, &App::ImportFromFile);
  b.Bind("ImportFromURL", a, &App::ImportFromURL);
  b.Bind("ImportNew", a, &App::ImportNew);
  b.Bind("ImportInto", a, &App::ImportInto);
  b.Bind("ParseCurl", a, &App::ParseCurl);
  b.Bind("CopyAsCurl", a, &App::CopyAsCurl);
}

}  // namespace corvane::desktop
