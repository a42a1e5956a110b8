// The JSON forms of the records the Git panel and the agents read.

#include "core/base/json.h"
#include "core/gitx/gitx.h"

namespace corvane::gitx {

namespace {

void writeChange(base::JSONWriter& w, const Change& c) {
  w.BeginObject();
  w.Key("path").String(c.path);
  w.Key("relPath").String(c.relPath);
  if (!c.origPath.empty()) w.Key("origPath").String(c.origPath);
  w.Key("status").String(c.status);
  w.Key("staged").Bool(c.staged);
  w.EndObject();
}

void writeRemote(base::JSONWriter& w, const Remote& r) {
  w.BeginObject();
  w.Key("name").String(r.name);
  w.Key("url").String(r.url);
  w.Key("webUrl").String(r.webUrl);
  w.EndObject();
}

template <class T, class F>
void writeList(base::JSONWriter& w, const std::vector<T>& list, F&& each) {
  w.BeginArray();
  for (const auto& x : list) each(w, x);
  w.EndArray();
}

}  // namespace

std::string ToJSON(const Status& s, int indent) {
  base::JSONWriter w(indent);
  w.BeginObject();
  w.Key("branch").String(s.branch);
  w.Key("detached").Bool(s.detached);
  w.Key("initial").Bool(s.initial);
  w.Key("upstream").String(s.upstream);
  w.Key("ahead").Int(s.ahead);
  w.Key("behind").Int(s.behind);
  w.Key("changes");
  writeList(w, s.changes, writeChange);
  w.Key("conflicts");
  writeList(w, s.conflicts, writeChange);
  w.Key("merging").Bool(s.merging);
  w.Key("mergeMsg").String(s.mergeMsg);
  w.Key("rebasing").Bool(s.rebasing);
  w.Key("remote").String(s.remote);
  w.Key("remoteName").String(s.remoteName);
  w.Key("webUrl").String(s.webUrl);
  w.Key("remotes");
  writeList(w, s.remotes, writeRemote);
  w.Key("userName").String(s.userName);
  w.Key("userEmail").String(s.userEmail);
  w.Key("repoRoot").String(s.repoRoot);
  w.Key("prefix").String(s.prefix);
  w.Key("otherDirty").Int(s.otherDirty);
  w.Key("stashes").Int(s.stashes);
  if (s.mergeInto) {
    w.Key("mergeInto").BeginObject();
    w.Key("target").String(s.mergeInto->target);
    w.Key("back").String(s.mergeInto->back);
    w.EndObject();
  }
  w.EndObject();
  return w.Take();
}

std::string ToJSON(const std::vector<Branch>& list, int indent) {
  base::JSONWriter w(indent);
  writeList(w, list, [](base::JSONWriter& w, const Branch& b) {
    w.BeginObject();
    w.Key("name").String(b.name);
    w.Key("remote").Bool(b.remote);
    w.Key("upstream").String(b.upstream);
    w.Key("current").Bool(b.current);
    w.Key("commit").String(b.commit);
    w.Key("time").Int(b.time);
    w.EndObject();
  });
  return w.Take();
}

std::string ToJSON(const Remote& r, int indent) {
  base::JSONWriter w(indent);
  writeRemote(w, r);
  return w.Take();
}

}  // namespace corvane::gitx

namespace corvane::gitx {

std::string ToJSON(const ConflictFile& c, int indent) {
  base::JSONWriter w(indent);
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
  return w.Take();
}

std::string ToJSON(const FileDiff& d, int indent) {
  base::JSONWriter w(indent);
  w.BeginObject();
  w.Key("path").String(d.path);
  w.Key("old").String(d.old);
  w.Key("new").String(d.new_);
  w.Key("oldName").String(d.oldName);
  if (!d.newName.empty()) w.Key("newName").String(d.newName);
  if (!d.oldPath.empty()) w.Key("oldPath").String(d.oldPath);
  w.EndObject();
  return w.Take();
}

std::string ToJSON(const std::vector<Commit>& list, int indent) {
  base::JSONWriter w(indent);
  writeList(w, list, [](base::JSONWriter& w, const Commit& c) {
    w.BeginObject();
    w.Key("hash").String(c.hash);
    w.Key("short").String(c.short_);
    w.Key("author").String(c.author);
    w.Key("email").String(c.email);
    w.Key("time").Int(c.time);
    w.Key("subject").String(c.subject);
    w.EndObject();
  });
  return w.Take();
}

std::string ToJSON(const std::vector<FileChange>& list, int indent) {
  base::JSONWriter w(indent);
  writeList(w, list, [](base::JSONWriter& w, const FileChange& c) {
    w.BeginObject();
    w.Key("path").String(c.path);
    w.Key("relPath").String(c.relPath);
    if (!c.origPath.empty()) w.Key("origPath").String(c.origPath);
    w.Key("status").String(c.status);
    w.EndObject();
  });
  return w.Take();
}

}  // namespace corvane::gitx
