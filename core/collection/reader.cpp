// The collection folder reader.

#include <dirent.h>
#include <fcntl.h>
#include <re2/re2.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>
#include <cerrno>
#include <cstring>

#include "core/base/format.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/collection/collection.h"
#include "core/collection/fsutil.h"
#include "core/collection/order.h"
#include "core/i18n/i18n.h"

namespace corvane::collection {
namespace {

// Root and folder file names are compared exactly, case included, so Corvane.yaml at the root is
// an ordinary request file.
constexpr std::string_view kRootFile = "corvane.yaml";
constexpr std::string_view kFolderFile = "folder.yaml";
constexpr std::string_view kEnvDir = "environments";
// Bytes of a request file searched for an API description key. A key that starts further in goes
// unnoticed, and the file is decoded as a request.
constexpr size_t kSniffWindow = 65536;
constexpr int64_t kMaxVersion = 1;

// Looks at the last extension alone and ignores its case: x.YML passes, x.yaml.bak does not, nor
// does a name without a dot.
bool IsYAMLName(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext = base::ToLower(name.substr(dot + 1));
  return ext == "yaml" || ext == "yml";
}

// Matches the key at the very start of any line, quoted or not, so an indented openapi: inside a
// request body does not count. The pattern is compiled once, on first use; that first use may come
// from several decoding threads at once, which a static local allows.
const RE2& DescriptionPattern() {
  static const RE2 re(R"((?m)^["']?(openapi|swagger)["']?\s*:)");
  return re;
}

// What a listing or lstat says of a file: only a link needs another look, at its target.
enum class FileKind { Regular, Link, Special };

FileKind KindOf(mode_t mode) {
  return S_ISLNK(mode) ? FileKind::Link : S_ISREG(mode) ? FileKind::Regular : FileKind::Special;
}

struct Entry {
  std::string name;
  bool dir = false;
  FileKind kind = FileKind::Regular;
};

base::Error OsError(std::string_view op, const std::string& path, int err) {
  return base::ErrnoError(err, op, path);
}

// Entries in ascending byte order of their names; kinds from the entries themselves, never
// from what a link points at.
base::Result<std::vector<Entry>> List(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  if (!d) return base::Fail(OsError("open", path, errno));
  std::vector<Entry> out;
  int fd = ::dirfd(d);
  // readdir returns null both at the end and on failure, and errno alone tells the two apart, so
  // it has to be zero beforehand.
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    Entry en{std::string(name)};
    unsigned char type = e->d_type;
    // Some file systems leave the type out of the listing. The lookup does not follow links, so a
    // link is still seen as one; if it fails, the entry ends up as Special and not a folder.
    if (type == DT_UNKNOWN) {
      struct stat st{};
      if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : DT_FIFO;
      }
    }
    en.dir = type == DT_DIR;
    en.kind = type == DT_LNK ? FileKind::Link : type == DT_REG ? FileKind::Regular : FileKind::Special;
    out.push_back(std::move(en));
  }
  // Saved before closedir, which may change errno.
  int err = errno;
  ::closedir(d);
  if (err != 0) return base::Fail(OsError("readdir", path, err));
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return out;
}

// Loads one collection folder into a Collection that it holds by reference and that must outlive
// it. Walk fills jobs_, Run decodes each job, Assemble moves the results into the tree; the root
// file and the environments are decoded directly, without jobs.
class Reader {
 public:
  // dir has been moved from by the time real_ is set, so real_ is worked out from dir_. This
  // relies on dir_ being declared before real_.
  Reader(std::string dir, Collection& c) : dir_(std::move(dir)), c_(c), real_(fsutil::RealLocation(dir_)) {}

  // The decoding step: read the file, decode it into the record.
  template <class R>
  base::Status Decode(const std::string& rel, FileKind kind, R& r) {
    std::string path = fsutil::Join(dir_, rel);
    if (auto st = Readable(path, rel, kind); !st) return st;
    auto text = fsutil::ReadFile(path);
    if (!text) return base::Fail(text.error());
    return DecodeText(path, *text, r);
  }

  template <class R>
  static base::Status DecodeText(const std::string& path, std::string_view text, R& r) {
    auto st = Unmarshal(text, r);
    // Puts the path in front of the parser's message and keeps the error's kind, so callers can
    // still test it.
    if (!st) return base::Fail(base::Error(path + ": " + st.error().message(), st.error().kind()));
    return base::Ok();
  }

  // A link must stay inside the collection, and what is read must be a regular file: opening
  // a named pipe or a device would block the load or never end. A link whose target cannot be
  // looked up is left to the read, which reports why.
  base::Status Readable(const std::string& path, const std::string& rel, FileKind kind) const {
    if (kind == FileKind::Link) {
      // Checked before stat looks at the target, so a link that leads outside gets the same answer
      // whatever it points at.
      if (!fsutil::Within(real_, fsutil::RealLocation(path))) return base::Fail(fsutil::Outside(rel));
      struct stat st{};
      // stat follows the link: one to a folder or a pipe turns into Special and is refused below,
      // while one to a regular file stays Link and passes.
      if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) kind = FileKind::Special;
    }
    if (kind == FileKind::Special) return base::Fail(i18n::Errorf("путь %q не является обычным файлом", rel));
    return base::Ok();
  }

  // Appends without a lock, so it must be called from the loading thread alone. Run therefore
  // stores its error in the job and leaves the reporting to Assemble.
  void AddProblem(std::string rel, const base::Error& e) { c_.Problems.push_back({std::move(rel), e.message()}); }

  // The folder step, in three passes: list the tree and note every file to decode, decode
  // them on several threads, then put the tree together in listing order so that problems
  // keep the order in which a reader walking the tree meets them.
  base::Result<FolderPtr> ReadTree(std::string_view rootName) {
    Pending root;
    // A folder that cannot be listed fails the whole load, unlike a file that cannot be decoded,
    // which becomes a problem.
    if (auto st = Walk("", rootName, root); !st) return base::Fail(st.error());
    RunJobs();
    // The result is ignored because the root is kept even when it holds nothing.
    Assemble(root);
    return FolderPtr(root.folder);
  }

  // Fills out in listing order. A missing folder gives no environments and no error, and a file
  // that fails to decode becomes a problem while the others still load.
  base::Status ReadEnvironments(std::vector<Environment>& out) {
    std::string envPath = fsutil::Join(dir_, kEnvDir);
    struct stat st{};
    if (::lstat(envPath.c_str(), &st) != 0 && errno == ENOENT) return base::Ok();
    if (S_ISLNK(st.st_mode) && !fsutil::Within(real_, fsutil::RealLocation(envPath))) {
      // The trailing slash matters: WithEnvironments drops old problems by the prefix
      // "environments/", and this one has to match it.
      AddProblem(std::string(kEnvDir) + "/", fsutil::Outside(kEnvDir));
      return base::Ok();
    }
    // A file in the folder's place holds no environments, and it says so rather than failing
    // the whole collection.
    if (struct stat target{}; ::stat(envPath.c_str(), &target) == 0 && !S_ISDIR(target.st_mode)) {
      AddProblem(std::string(kEnvDir) + "/", i18n::Errorf("путь %q не является папкой", kEnvDir));
      return base::Ok();
    }
    auto entries = List(envPath);
    if (!entries) {
      // The folder may vanish between the checks above and this listing; that counts as having
      // none.
      if (entries.error().Is(base::ErrorKind::NotFound)) return base::Ok();
      return base::Fail(entries.error());
    }
    for (const Entry& e : *entries) {
      // Sub-folders are not entered. Unlike in Walk, names that start with a dot are read.
      if (e.dir || !IsYAMLName(e.name)) continue;
      std::string rel = std::string(kEnvDir) + "/" + e.name;
      Environment env;
      if (auto s = Decode(rel, e.kind, env); !s) {
        AddProblem(rel, s.error());
        continue;
      }
      env.FileName = e.name;
      // IsYAMLName has already found a dot, so rfind succeeds: prod.yml gives prod, .hidden.yaml
      // gives .hidden.
      if (env.Name.empty()) env.Name = e.name.substr(0, e.name.rfind('.'));
      out.push_back(std::move(env));
    }
    return base::Ok();
  }

  const std::string& real() const { return real_; }

 private:
  // One file to decode. Walk fills in what to read, one thread stores the outcome in Run, and
  // Assemble reads it once all threads are done. error stays empty on success.
  struct Job {
    enum class Kind { FolderFile, Scenario, Request };
    Kind kind = Kind::Request;
    std::string rel;
    std::string name;  // the file's own name
    FileKind file = FileKind::Regular;
    Folder* folder = nullptr;  // a folder file is decoded into its folder in place
    Scenario scenario;
    std::shared_ptr<Request> request;
    bool description = false;
    std::optional<base::Error> error;
  };

  // A folder as found on disk, before it is known whether it will be kept. Its children stand in
  // listing order, files and sub-folders mixed, which is the order Assemble reports problems in.
  struct Pending {
    std::shared_ptr<Folder> folder;
    std::string ownName;
    bool hasFolderFile = false;
    std::optional<size_t> folderJob;
    // Either a sub-folder, with sub set, or a file, with sub null and job an index into jobs_.
    struct Child {
      std::unique_ptr<Pending> sub;
      size_t job = 0;
    };
    std::vector<Child> children;
  };

  // Returns an index, not a reference, because a later push_back may move the jobs.
  size_t AddJob(Job::Kind kind, std::string rel, std::string name, FileKind file) {
    Job j;
    j.kind = kind;
    j.rel = std::move(rel);
    j.name = std::move(name);
    j.file = file;
    jobs_.push_back(std::move(j));
    return jobs_.size() - 1;
  }

  base::Status Walk(const std::string& rel, std::string_view ownName, Pending& p) {
    p.folder = std::make_shared<Folder>();
    p.folder->RelPath = rel;
    p.folder->Name = std::string(ownName);
    p.ownName = std::string(ownName);
    // The root takes its name from corvane.yaml, so a folder.yaml there is not decoded.
    if (!rel.empty()) {
      std::string fileRel = rel + "/" + std::string(kFolderFile);
      struct stat st{};
      // lstat keeps a link a link, so Readable can check where it leads.
      if (::lstat(fsutil::Join(dir_, fileRel).c_str(), &st) == 0) {
        p.hasFolderFile = true;
        p.folderJob = AddJob(Job::Kind::FolderFile, fileRel, std::string(kFolderFile), KindOf(st.st_mode));
        // The Folder lives on the heap and p owns a share of it, so this pointer holds while jobs_
        // grows.
        jobs_.back().folder = p.folder.get();
      }
    }
    auto entries = List(fsutil::Join(dir_, rel));
    if (!entries) return base::Fail(entries.error());
    for (const Entry& e : *entries) {
      if (e.name.starts_with('.')) continue;
      std::string child = rel.empty() ? e.name : rel + "/" + e.name;
      // A link to a folder is not a dir here, so the walk cannot leave the collection or run in a
      // circle through links.
      if (e.dir) {
        // Reserved at the root only; sub/environments is an ordinary folder.
        if (rel.empty() && e.name == kEnvDir) continue;
        auto sub = std::make_unique<Pending>();
        if (auto st = Walk(child, e.name, *sub); !st) return st;
        p.children.push_back({std::move(sub), 0});
      } else if (IsScenarioFile(e.name)) {
        p.children.push_back({nullptr, AddJob(Job::Kind::Scenario, child, e.name, e.kind)});
      } else if (IsYAMLName(e.name) && e.name != kFolderFile && !(rel.empty() && e.name == kRootFile)) {
        p.children.push_back({nullptr, AddJob(Job::Kind::Request, child, e.name, e.kind)});
      }
    }
    return base::Ok();
  }

  // Runs on any of the decoding threads, so it touches nothing shared but its own job and, for a
  // folder file, that job's folder.
  void Run(Job& j) {
    base::Status st;
    switch (j.kind) {
      case Job::Kind::FolderFile: st = Decode(j.rel, j.file, *j.folder); break;
      case Job::Kind::Scenario: st = Decode(j.rel, j.file, j.scenario); break;
      case Job::Kind::Request: {
        j.request = std::make_shared<Request>();
        auto description = ReadRequest(j.rel, j.file, *j.request);
        if (description) {
          j.description = *description;
        } else {
          st = base::Fail(description.error());
        }
        break;
      }
    }
    if (!st) j.error = st.error();
  }

  void RunJobs() {
    std::atomic<size_t> next{0};
    auto work = [&] {
      // fetch_add hands out each index once, so no two threads work on the same job. jobs_ must
      // not grow meanwhile.
      for (size_t i; (i = next.fetch_add(1)) < jobs_.size();) Run(jobs_[i]);
    };
    // One thread per 64 files, at most 8: 304 jobs give up to 4, and fewer than 128 start none.
    // hardware_concurrency may return 0, which also leaves all the work to this thread.
    size_t threads = std::min<size_t>({std::thread::hardware_concurrency(), 8, jobs_.size() / 64});
    // Declared after next and work, so it is destroyed first: its threads are joined before the
    // things they refer to are gone, and before Assemble reads the jobs.
    std::vector<std::jthread> pool;
    try {
      for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    } catch (const std::system_error&) {
      // Fewer threads only make the load slower; this one takes what is left.
    }
    work();
  }

  // Returns whether the folder is kept: it has a folder file, a request or a kept sub-folder.
  bool Assemble(Pending& p) {
    Folder& f = *p.folder;
    if (p.folderJob) {
      const Job& j = jobs_[*p.folderJob];
      if (j.error) AddProblem(j.rel, *j.error);
      if (f.Name.empty()) f.Name = p.ownName;
    }
    for (Pending::Child& c : p.children) {
      if (c.sub) {
        // Sub-folders are settled first, so a chain of empty folders disappears from the bottom
        // up. Problems and scenarios found in a dropped folder are still recorded.
        if (Assemble(*c.sub)) f.Folders.push_back(c.sub->folder);
        continue;
      }
      Job& j = jobs_[c.job];
      if (j.kind == Job::Kind::Scenario) {
        if (j.error) {
          AddProblem(j.rel, *j.error);
          continue;
        }
        Scenario& s = j.scenario;
        s.RelPath = j.rel;
        if (s.Name.empty()) {
          constexpr std::string_view kSuffix = ".scenario.yaml";
          // IsScenarioFile ignores case but this suffix does not: a.scenario.yaml becomes a, while
          // Empty.Scenario.YAML keeps its full name.
          s.Name = j.name.ends_with(kSuffix) ? j.name.substr(0, j.name.size() - kSuffix.size()) : j.name;
        }
        c_.Scenarios.push_back(std::move(s));
        continue;
      }
      if (j.description) continue;  // an API description, passed over silently
      // A damaged request stays in the tree as a placeholder that replaces whatever was half
      // decoded, so it also keeps its folder. A damaged scenario is left out instead.
      if (j.error) {
        AddProblem(j.rel, *j.error);
        j.request = std::make_shared<Request>();
        j.request->Type = "invalid";
        j.request->Name = j.name;
      }
      j.request->RelPath = j.rel;
      if (j.request->Type.empty()) j.request->Type = "http";
      f.Requests.push_back(std::move(j.request));
    }
    // Sorted after the loop, so the order of siblings does not affect the order of problems.
    SortSiblings(f.Folders);
    SortSiblings(f.Requests);
    return p.hasFolderFile || !f.Requests.empty() || !f.Folders.empty();
  }

  // Reads a request file unless its first 64 KiB say it is an API description (then true).
  base::Result<bool> ReadRequest(const std::string& rel, FileKind kind, Request& r) {
    std::string path = fsutil::Join(dir_, rel);
    if (auto st = Readable(path, rel, kind); !st) return base::Fail(st.error());
    // Three outcomes: an error, no text because the head matched the pattern, or the whole text.
    auto text = fsutil::ReadFileUnless(path, kSniffWindow, [](std::string_view head) {
      return RE2::PartialMatch(head, DescriptionPattern());
    });
    if (!text) return base::Fail(text.error());
    if (!*text) return true;
    if (auto st = DecodeText(path, **text, r); !st) return base::Fail(st.error());
    return false;
  }

  std::string dir_;
  Collection& c_;
  std::string real_;
  std::vector<Job> jobs_;
};

}  // namespace

bool IsScenarioFile(std::string_view name) {
  // The suffix is 14 characters long, so shorter names are turned down without being lower-cased.
  return name.size() >= 14 && base::ToLower(name).ends_with(".scenario.yaml");
}

base::Result<Collection> Load(const std::string& dir) {
  // System calls take the path as a C string and would stop at the NUL, reading some other folder.
  if (base::HasNul(dir)) return base::Fail(fsutil::Invalid(dir));
  std::string rootPath = fsutil::Join(dir, kRootFile);
  struct stat st{};
  // A missing root file fails the load; a damaged one is only a problem, added below.
  if (::stat(rootPath.c_str(), &st) != 0) return base::Fail(OsError("stat", rootPath, errno));
  // Must be taken before the lstat below overwrites st with what it says of the link itself.
  FileKind rootKind = S_ISREG(st.st_mode) ? FileKind::Regular : FileKind::Special;

  Collection c;
  Reader reader(dir, c);
  bool link = ::lstat(rootPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  if (link && !fsutil::Within(reader.real(), fsutil::RealLocation(rootPath))) {
    return base::Fail(fsutil::Outside(kRootFile));
  }
  if (auto s = reader.Decode(std::string(kRootFile), rootKind, c); !s) reader.AddProblem(std::string(kRootFile), s.error());
  // Checked as soon as the version is known, before the tree is walked: version 2 fails here.
  if (c.Version > kMaxVersion) {
    return base::Fail(i18n::Errorf(
        "коллекция в формате v%d создана более новой версией Corvane (поддерживается до v%d) — обновите приложение",
        c.Version, kMaxVersion));
  }
  // Falls back to the last part of the path: /a/b// gives b. For / alone the name stays empty.
  if (c.Name.empty()) {
    std::string_view d = dir;
    while (d.size() > 1 && d.ends_with('/')) d.remove_suffix(1);
    auto slash = d.rfind('/');
    c.Name = std::string(slash == std::string_view::npos ? d : d.substr(slash + 1));
  }
  c.Path = dir;

  auto root = reader.ReadTree(c.Name);
  if (!root) return base::Fail(root.error());
  c.Root = std::move(*root);

  // Stable, so names that differ only in case keep the order in which the tree was walked.
  std::stable_sort(c.Scenarios.begin(), c.Scenarios.end(), [](const Scenario& a, const Scenario& b) {
    return base::ToLower(a.Name) < base::ToLower(b.Name);
  });

  // Read last, so problems with environments follow those of the tree.
  if (auto s = reader.ReadEnvironments(c.Environments); !s) return base::Fail(s.error());
  return c;
}

base::Result<Collection> Collection::WithEnvironments(const std::string& dir) const {
  Collection copy = *this;
  copy.Environments.clear();
  // These are found again by the new reading and would otherwise appear twice. No problem from the
  // tree has this prefix, as Walk passes over the root's environments folder.
  std::erase_if(copy.Problems, [](const Problem& p) { return p.RelPath.starts_with("environments/"); });
  Reader reader(dir, copy);
  if (auto s = reader.ReadEnvironments(copy.Environments); !s) return base::Fail(s.error());
  return copy;
}

}  // namespace corvane::collection
