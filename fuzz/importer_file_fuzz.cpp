// The importers. The first byte picks a reader (or the detection of File), the rest is the
// source. Beyond "no crash": a result is written as a new collection, which must stay inside
// its folder, load without problems and read back the same requests, folders, collection
// settings and environments.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/text.h"
#include "core/base/utf8.h"
#include "core/collection/collection.h"
#include "core/importer/importer.h"
#include "core/importer/internal.h"
#include "fuzz/support.h"

namespace {

using namespace corvane;
namespace fs = std::filesystem;

// A record's canonical text. Files hold UTF-8: invalid bytes of an imported record are
// written as U+FFFD, which then reads back in the form any other text takes.
template <class R>
std::string canonical(const R& r, bool asImported) {
  auto text = collection::Marshal(r);
  // A record that cannot be marshalled still yields a text, so it shows up as a difference when
  // the two sides are compared.
  if (!text) return "unmarshallable: " + text.error().message();
  if (asImported && text->find("\xEF\xBF\xBD") != std::string::npos) {
    R again;
    // If the text does not decode, the first marshalling stands. The search also matches a U+FFFD
    // that the source itself held, which takes the same extra pass.
    if (collection::Unmarshal(*text, again)) text = collection::Marshal(again);
  }
  return text ? *text : "unmarshallable";
}

// A request as the writer stores it, in canonical text, its place in the tree left out.
std::string stored(collection::Request r, bool asImported) {
  // Only the imported side gets these defaults, for example an empty type becomes "http" and "get"
  // becomes "GET". The read-back side stays as loaded, so a value the writer failed to normalise
  // still differs. The request is a copy, leaving the import result untouched.
  if (asImported) {
    if (r.Type.empty()) r.Type = "http";
    r.Method = base::ToUpper(r.Method);
    r.Scripts = importer::normScripts(r.Scripts);
  }
  r.RelPath.clear();
  r.Seq = 0;
  return canonical(r, asImported);
}

// Walks the tree depth first and adds to both outputs, so the caller starts them empty and at
// zero. The folder passed in is not counted itself: a root holding A, which holds B, gives 2.
void collect(const collection::Folder& f, std::vector<std::string>& requests, int64_t& folders,
             bool asImported) {
  for (const auto& r : f.Requests) requests.push_back(stored(*r, asImported));
  for (const auto& sub : f.Folders) {
    ++folders;
    collect(*sub, requests, folders, asImported);
  }
}

void checkWritten(const importer::Result& r) {
  auto stats = r.Stats();
  // Larger results are left unchecked, which bounds the files written for one input.
  if (stats.Requests > 64 || stats.Folders > 64 || r.Environments.size() > 16) return;
  // Leftovers of an earlier input would be taken for stray writes below, so the scratch folder is
  // emptied first. The target "c" is only named here, not created.
  fs::remove_all(fuzz::Scratch());
  fs::create_directories(fuzz::Scratch());
  fs::path dir = fuzz::Scratch() / "c";
  auto st = importer::WriteNew(dir.string(), r);
  // This comes before the status is looked at, so a write that failed but left something beside
  // the target is reported too.
  for (const auto& e : fs::directory_iterator(fuzz::Scratch())) {
    if (e.path() != dir) fuzz::Fail("WriteNew wrote outside its folder", e.path().string());
  }
  if (!st) fuzz::Fail("an import result could not be written", st.error().message());
  auto loaded = collection::Load(dir.string());
  if (!loaded) fuzz::Fail("the written collection does not load", loaded.error().message());
  for (const auto& p : loaded->Problems)
    fuzz::Fail("the written collection has a problem", p.RelPath + ": " + p.Error);

  std::vector<std::string> want, got;
  int64_t wantFolders = 0, gotFolders = 0;
  collect(r.Root, want, wantFolders, true);
  if (loaded->Root) collect(*loaded->Root, got, gotFolders, false);
  // Sorting takes the order of requests out of the comparison, while duplicates still count: two
  // equal requests must come back as two.
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  if (want != got || wantFolders != gotFolders) {
    std::string detail;
    for (const auto& s : want) detail += "--- imported\n" + s;
    for (const auto& s : got) detail += "--- read back\n" + s;
    fuzz::Fail("the written requests do not read back the same", detail);
  }

  // The settings are copied into two otherwise default collections, so requests, folders and
  // environments stay out of this comparison.
  collection::Collection expected;
  expected.Name = r.Name;
  expected.Variables = r.Variables;
  expected.Auth = r.Auth;
  expected.Scripts = importer::normScripts(r.Scripts);
  collection::Collection root;
  root.Name = loaded->Name;
  root.Variables = loaded->Variables;
  root.Auth = loaded->Auth;
  root.Scripts = loaded->Scripts;
  std::string a = canonical(expected, true), b = canonical(root, false);
  if (a != b) fuzz::Fail("the collection settings do not read back the same", a + "---\n" + b);


  if (loaded->Environments.size() != r.Environments.size())
    fuzz::Fail("environments were lost or added");
  // Each environment becomes one line, such as "dev: host token". Environments may come back in
  // another order, but the variables within one may not. Variable values are not compared.
  auto names = [](const std::vector<collection::Environment>& envs) {
    std::vector<std::string> out;
    for (const auto& e : envs) {
      std::string line = base::ToValidUTF8(e.Name) + ":";
      for (const auto& v : e.Variables) line += " " + base::ToValidUTF8(v.Name);
      out.push_back(std::move(line));
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  if (names(r.Environments) != names(loaded->Environments))
    fuzz::Fail("the environments do not read back the same");
}

}  // namespace

// The first byte modulo 8 selects the reader, so 10 selects Postman, and 7 falls to the default. A
// refused source ends the run quietly; only a successful import is written out and compared.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  base::Result<importer::Result> r = base::Fail("none");
  switch (data[0] % 8) {
    case 0:
      (void)importer::Detect("pasted", text);
      r = importer::File("pasted", text);
      break;
    // The same two calls as in case 0, but under a name ending in .bru, so detection is also run
    // with that file name.
    case 1:
      (void)importer::Detect("request.bru", text);
      r = importer::File("request.bru", text);
      break;
    case 2:
      r = importer::Postman(text);
      break;
    case 3:
      r = importer::PostmanEnv(text);
      break;
    case 4:
      r = importer::HAR(text);
      break;
    case 5:
      r = importer::OpenAPI(text);
      break;
    case 6:
      r = importer::Insomnia(text);
      break;
    default:
      r = importer::CurlCollection(text);
      break;
  }
  if (r) {
    (void)importer::ToJSON(*r);
    checkWritten(*r);
  }
  return 0;
}
