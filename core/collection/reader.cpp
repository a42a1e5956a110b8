// The collection folder reader.

#include <dirent.h>
#include <fcntl.h>
#include <re2/re2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/base/format.h"
#include "core/base/text.h"
#include "core/collection/collection.h"
#include "core/collection/fsutil.h"
#include "core/collection/order.h"
#include "core/i18n/i18n.h"

namespace corvane::collection {
namespace {

constexpr std::string_view kRootFile = "corvane.yaml";
constexpr std::string_view kFolderFile = "folder.yaml";
constexpr std::string_view kEnvDir = "environments";
constexpr size_t kSniffWindow = 65536;
constexpr int64_t kMaxVersion = 1;

bool IsYAMLName(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext = base::ToLower(name.substr(dot + 1));
  return ext == "yaml" || ext == "yml";
}

const RE2& DescriptionPattern() {
  static const RE2 re(R"((?m)^["']?(openapi|swagger)["']?\s*:)");
  return re;
}

struct Entry {
  std::string name;
  bool dir = false;
  bool link = false;
};

base::Error OsError(std::string_view op, const std::string& path, int err) {
  return base::Error(base::Format("%s %s: %s", op, path, std::strerror(err)),
                     err == ENOENT ? base::ErrorKind::NotFound : base::ErrorKind::Generic);
}

// Entries in ascending byte order of their names; kinds from the entries themselves, never
// from what a link points at.
base::Result<std::vector<Entry>> List(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  if (!d) return base::Fail(OsError("open", path, errno));
  std::vector<Entry> out;
  int fd = ::dirfd(d);
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    Entry en{std::string(name)};
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st{};
      if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
      }
    }
    en.dir = type == DT_DIR;
    en.link = type == DT_LNK;
    out.push_back(std::move(en));
  }
  int err = errno;
  ::closedir(d);
  if (err != 0) return base::Fail(OsError("readdir", path, err));
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return out;
}

class Reader {
 public:
  Reader(std::string dir, Collection& c) : dir_(std::move(dir)), c_(c), real_(fsutil::RealLocation(dir_)) {}

  // The decoding step: read the file, decode it into the record.
  template <class R>
  base::Status Decode(const std::string& rel, bool link, R& r) {
    std::string path = fsutil::Join(dir_, rel);
    if (link && !fsutil::Within(real_, fsutil::RealLocation(path))) return base::Fail(fsutil::Outside(rel));
    auto text = fsutil::ReadFile(path);
    if (!text) return base::Fail(text.error());
    return DecodeText(path, *text, r);
  }

  template <class R>
  static base::Status DecodeText(const std::string& path, std::string_view text, R& r) {
    auto st = Unmarshal(text, r);
    if (!st) return base::Fail(base::Error(path + ": " + st.error().message(), st.error().kind()));
    return base::Ok();
  }

  void AddProblem(std::string rel, const base::Error& e) { c_.Problems.push_back({std::move(rel), e.message()}); }

  base::Result<FolderPtr> ReadFolder(const std::string& rel, std::string_view ownName, bool* keep) {
    auto f = std::make_shared<Folder>();
    f->RelPath = rel;
    f->Name = std::string(ownName);
    std::string path = fsutil::Join(dir_, rel);
    bool hasFolderFile = false;
    if (!rel.empty()) {
      std::string fileRel = rel + "/" + std::string(kFolderFile);
      struct stat st{};
      if (::lstat(fsutil::Join(dir_, fileRel).c_str(), &st) == 0) {
        hasFolderFile = true;
        if (auto s = Decode(fileRel, S_ISLNK(st.st_mode), *f); !s) AddProblem(fileRel, s.error());
        if (f->Name.empty()) f->Name = std::string(ownName);
      }
    }
    auto entries = List(path);
    if (!entries) return base::Fail(entries.error());
    for (const Entry& e : *entries) {
      if (e.name.starts_with('.')) continue;
      std::string child = rel.empty() ? e.name : rel + "/" + e.name;
      if (e.dir) {
        if (rel.empty() && e.name == kEnvDir) continue;
        bool keepChild = false;
        auto sub = ReadFolder(child, e.name, &keepChild);
        if (!sub) return base::Fail(sub.error());
        if (keepChild) f->Folders.push_back(std::move(*sub));
        continue;
      }
      if (IsScenarioFile(e.name)) {
        Scenario s;
        if (auto st = Decode(child, e.link, s); !st) {
          AddProblem(child, st.error());
          continue;
        }
        s.RelPath = child;
        if (s.Name.empty()) {
          constexpr std::string_view kSuffix = ".scenario.yaml";
          s.Name = e.name.ends_with(kSuffix) ? e.name.substr(0, e.name.size() - kSuffix.size()) : e.name;
        }
        c_.Scenarios.push_back(std::move(s));
        continue;
      }
      if (!IsYAMLName(e.name)) continue;
      if (e.name == kFolderFile || (rel.empty() && e.name == kRootFile)) continue;
      auto r = std::make_shared<Request>();
      auto description = ReadRequest(child, e.link, *r);
      if (description && *description) continue;  // an API description, passed over silently
      if (!description) {
        AddProblem(child, description.error());
        r = std::make_shared<Request>();
        r->Type = "invalid";
        r->Name = e.name;
      }
      r->RelPath = child;
      if (r->Type.empty()) r->Type = "http";
      f->Requests.push_back(std::move(r));
    }
    SortSiblings(f->Folders);
    SortSiblings(f->Requests);
    *keep = hasFolderFile || !f->Requests.empty() || !f->Folders.empty();
    return FolderPtr(std::move(f));
  }

  base::Status ReadEnvironments(std::vector<Environment>& out) {
    std::string envPath = fsutil::Join(dir_, kEnvDir);
    struct stat st{};
    if (::lstat(envPath.c_str(), &st) != 0 && errno == ENOENT) return base::Ok();
    if (S_ISLNK(st.st_mode) && !fsutil::Within(real_, fsutil::RealLocation(envPath))) {
      AddProblem(std::string(kEnvDir) + "/", fsutil::Outside(kEnvDir));
      return base::Ok();
    }
    auto entries = List(envPath);
    if (!entries) {
      if (entries.error().Is(base::ErrorKind::NotFound)) return base::Ok();
      return base::Fail(entries.error());
    }
    for (const Entry& e : *entries) {
      if (e.dir || !IsYAMLName(e.name)) continue;
      std::string rel = std::string(kEnvDir) + "/" + e.name;
      Environment env;
      if (auto s = Decode(rel, e.link, env); !s) {
        AddProblem(rel, s.error());
        continue;
      }
      env.FileName = e.name;
      if (env.Name.empty()) env.Name = e.name.substr(0, e.name.rfind('.'));
      out.push_back(std::move(env));
    }
    return base::Ok();
  }

  const std::string& real() const { return real_; }

 private:
  // Reads a request file unless its first 64 KiB say it is an API description (then true).
  base::Result<bool> ReadRequest(const std::string& rel, bool link, Request& r) {
    std::string path = fsutil::Join(dir_, rel);
    if (link && !fsutil::Within(real_, fsutil::RealLocation(path))) return base::Fail(fsutil::Outside(rel));
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return base::Fail(OsError("open", path, errno));
    std::string text;
    bool eof = false;
    char buf[16384];
    while (text.size() < kSniffWindow) {
      ssize_t n = ::read(fd, buf, std::min(sizeof buf, kSniffWindow - text.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        int err = errno;
        ::close(fd);
        return base::Fail(OsError("read", path, err));
      }
      if (n == 0) {
        eof = true;
        break;
      }
      text.append(buf, static_cast<size_t>(n));
    }
    if (RE2::PartialMatch(text, DescriptionPattern())) {
      ::close(fd);
      return true;
    }
    while (!eof) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        int err = errno;
        ::close(fd);
        return base::Fail(OsError("read", path, err));
      }
      if (n == 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    if (auto st = DecodeText(path, text, r); !st) return base::Fail(st.error());
    return false;
  }

  std::string dir_;
  Collection& c_;
  std::string real_;
};

}  // namespace

bool IsScenarioFile(std::string_view name) {
  return name.size() >= 14 && base::ToLower(name).ends_with(".scenario.yaml");
}

base::Result<Collection> Load(const std::string& dir) {
  std::string rootPath = fsutil::Join(dir, kRootFile);
  struct stat st{};
  if (::stat(rootPath.c_str(), &st) != 0) return base::Fail(OsError("stat", rootPath, errno));

  Collection c;
  Reader reader(dir, c);
  bool link = ::lstat(rootPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  if (link && !fsutil::Within(reader.real(), fsutil::RealLocation(rootPath))) {
    return base::Fail(fsutil::Outside(kRootFile));
  }
  if (auto s = reader.Decode(std::string(kRootFile), false, c); !s) reader.AddProblem(std::string(kRootFile), s.error());
  if (c.Version > kMaxVersion) {
    return base::Fail(i18n::Errorf(
        "коллекция в формате v%d создана более новой версией Corvane (поддерживается до v%d) — обновите приложение",
        c.Version, kMaxVersion));
  }
  if (c.Name.empty()) {
    std::string_view d = dir;
    while (d.size() > 1 && d.ends_with('/')) d.remove_suffix(1);
    auto slash = d.rfind('/');
    c.Name = std::string(slash == std::string_view::npos ? d : d.substr(slash + 1));
  }
  c.Path = dir;

  bool keep = false;
  auto root = reader.ReadFolder("", c.Name, &keep);
  if (!root) return base::Fail(root.error());
  c.Root = std::move(*root);

  std::stable_sort(c.Scenarios.begin(), c.Scenarios.end(), [](const Scenario& a, const Scenario& b) {
    return base::ToLower(a.Name) < base::ToLower(b.Name);
  });

  if (auto s = reader.ReadEnvironments(c.Environments); !s) return base::Fail(s.error());
  return c;
}

base::Result<Collection> Collection::WithEnvironments(const std::string& dir) const {
  Collection copy = *this;
  copy.Environments.clear();
  std::erase_if(copy.Problems, [](const Problem& p) { return p.RelPath.starts_with("environments/"); });
  Reader reader(dir, copy);
  if (auto s = reader.ReadEnvironments(copy.Environments); !s) return base::Fail(s.error());
  return copy;
}

}  // namespace corvane::collection
