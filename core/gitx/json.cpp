// The JSON forms of the records the Git panel and the agents read.

#include "core/base/json.h"
#include "core/gitx/gitx.h"

namespace corvane::gitx {

namespace {

// Writes the list as an array, choosing the WriteJSON overload by element type. Inside an object
// the caller must write the key first, as the Status form does. An empty list still gives an
// array.
template <class T>
void writeList(base::JSONWriter& w, const std::vector<T>& list) {
  w.BeginArray();
  for (const auto& x : list) WriteJSON(w, x);
  w.EndArray();
}

// Makes a complete document from one record: the writer lives only for this call, and Take hands
// over the finished text.
template <class T>
std::string text(const T& v, int indent) {
  base::JSONWriter w(indent);
  WriteJSON(w, v);
  return w.Take();
}

// The counterpart of text() for a list at the top level; vectors have no WriteJSON overload of
// their own, so they go through writeList.
template <class T>
std::string listText(const std::vector<T>& list, int indent) {
  base::JSONWriter w(indent);
  writeList(w, list);
  return w.Take();
}

}  // namespace

// An absent origPath key means that no earlier path is recorded; the other keys are written even
// when their values are empty.
void WriteJSON(base::JSONWriter& w, const Change& c) {
  w.BeginObject();
  w.Key("path").String(c.path);
  w.Key("relPath").String(c.relPath);
  if (!c.origPath.empty()) w.Key("origPath").String(c.origPath);
  w.Key("status").String(c.status);
  w.Key("staged").Bool(c.staged);
  w.EndObject();
}

void WriteJSON(base::JSONWriter& w, const Remote& r) {
  w.BeginObject();
  w.Key("name").String(r.name);
  w.Key("url").String(r.url);
  w.Key("webUrl").String(r.webUrl);
  w.EndObject();
}

// The key names are what readers of the document depend on, so renaming a struct field must not
// change them. A new Status field appears in the output only once it is added here.
void WriteJSON(base::JSONWriter& w, const Status& s) {
  w.BeginObject();
  w.Key("branch").String(s.branch);
  w.Key("detached").Bool(s.detached);
  w.Key("initial").Bool(s.initial);
  w.Key("upstream").String(s.upstream);
  w.Key("ahead").Int(s.ahead);
  w.Key("behind").Int(s.behind);
  // The key and its value are written in two steps, so nothing may be written between this line
  // and the writeList call.
  w.Key("changes");
  writeList(w, s.changes);
  w.Key("conflicts");
  writeList(w, s.conflicts);
  w.Key("merging").Bool(s.merging);
  w.Key("mergeMsg").String(s.mergeMsg);
  w.Key("rebasing").Bool(s.rebasing);
  w.Key("remote").String(s.remote);
  w.Key("remoteName").String(s.remoteName);
  w.Key("webUrl").String(s.webUrl);
  w.Key("remotes");
  writeList(w, s.remotes);
  w.Key("userName").String(s.userName);
  w.Key("userEmail").String(s.userEmail);
  w.Key("repoRoot").String(s.repoRoot);
  w.Key("prefix").String(s.prefix);
  w.Key("otherDirty").Int(s.otherDirty);
  w.Key("stashes").Int(s.stashes);
  // The key is left out entirely when no merge-into is pending, so its presence alone tells the
  // reader of that state.
  if (s.mergeInto) {
    w.Key("mergeInto").BeginObject();
    w.Key("target").String(s.mergeInto->target);
    w.Key("back").String(s.mergeInto->back);
    w.EndObject();
  }
  w.EndObject();
}

void WriteJSON(base::JSONWriter& w, const Branch& b) {
  w.BeginObject();
  w.Key("name").String(b.name);
  w.Key("remote").Bool(b.remote);
  w.Key("upstream").String(b.upstream);
  w.Key("current").Bool(b.current);
  w.Key("commit").String(b.commit);
  w.Key("time").Int(b.time);
  w.EndObject();
}

// The three flags separate a missing side from an empty file: base "" with hasBase true is an
// empty file, and with hasBase false there is no base version.
void WriteJSON(base::JSONWriter& w, const ConflictFile& c) {
  w.BeginObject();
  w.Key("path").String(c.path);
  w.Key("relPath").String(c.relPath);
  w.Key("base").String(c.base);
  w.Key("ours").String(c.ours);
  w.Key("theirs").String(c.theirs);
  w.Key("hasBase").Bool(c.hasBase);
  w.Key("hasOurs").Bool(c.hasOurs);
  w.Key("hasTheirs").Bool(c.hasTheirs);
  w.Key("working").String(c.working);
  w.EndObject();
}

// The old and oldName keys stay even when empty, as for a first commit, where CommitDiff fills
// neither. Only newName and oldPath are optional.
void WriteJSON(base::JSONWriter& w, const FileDiff& d) {
  w.BeginObject();
  w.Key("path").String(d.path);
  w.Key("old").String(d.old);
  w.Key("new").String(d.new_);
  w.Key("oldName").String(d.oldName);
  if (!d.newName.empty()) w.Key("newName").String(d.newName);
  if (!d.oldPath.empty()) w.Key("oldPath").String(d.oldPath);
  w.EndObject();
}

void WriteJSON(base::JSONWriter& w, const Commit& c) {
  w.BeginObject();
  w.Key("hash").String(c.hash);
  w.Key("short").String(c.short_);
  w.Key("author").String(c.author);
  w.Key("email").String(c.email);
  // A number, not a date text. Log fills it with the author time in Unix seconds, or 0 when that
  // could not be read.
  w.Key("time").Int(c.time);
  w.Key("subject").String(c.subject);
  w.EndObject();
}

// Has the same keys as a Change except "staged", which has no meaning for a file in a finished
// commit.
void WriteJSON(base::JSONWriter& w, const FileChange& c) {
  w.BeginObject();
  w.Key("path").String(c.path);
  w.Key("relPath").String(c.relPath);
  if (!c.origPath.empty()) w.Key("origPath").String(c.origPath);
  w.Key("status").String(c.status);
  w.EndObject();
}

std::string ToJSON(const Status& s, int indent) { return text(s, indent); }
std::string ToJSON(const ConflictFile& c, int indent) { return text(c, indent); }
std::string ToJSON(const FileDiff& d, int indent) { return text(d, indent); }
std::string ToJSON(const Remote& r, int indent) { return text(r, indent); }
// Lists need their own overloads that call listText, because text() would look for a WriteJSON
// that takes a vector.
std::string ToJSON(const std::vector<Branch>& list, int indent) { return listText(list, indent); }
std::string ToJSON(const std::vector<Commit>& list, int indent) { return listText(list, indent); }
std::string ToJSON(const std::vector<FileChange>& list, int indent) { return listText(list, indent); }

}  // namespace corvane::gitx
