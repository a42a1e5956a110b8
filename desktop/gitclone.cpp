// Cloning a repository into a new folder and finding the collection inside the clone.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/base/path.h"
#include "core/base/text.h"
#include "core/i18n/i18n.h"
#include "desktop/app.h"
#include "desktop/bridge.h"
#include "desktop/gitops.h"

namespace corvane::desktop {
namespace {

constexpr auto kCloneDeadline = std::chrono::minutes(10);
// A folder whose path below the clone holds this many "/" is not entered.
constexpr size_t kMaxSlashes = 3;

// The entry names of a folder in byte order; none when it cannot be read.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(std::move(n));
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Depth first below dir (rel is its path below the clone); the links lstat shows are never
// followed, so the result always lies inside the clone.
std::string search(const std::string& dir, const std::string& rel) {
  for (const std::string& name : entries(dir)) {
    std::string path = dir + "/" + name;
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode) && name == "corvane.yaml") return dir;
    if (!S_ISDIR(st.st_mode) || name == ".git" || name == "node_modules") continue;
    std::string sub = rel.empty() ? name : rel + "/" + name;
    if (size_t(std::count(sub.begin(), sub.end(), '/')) >= kMaxSlashes) continue;
    if (std::string found = search(path, sub); !found.empty()) return found;
  }
  return {};
}

bool nonEmptyFolder(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return !entries(path).empty();
}

}  // namespace

std::string findCollection(const std::string& target) { return search(target, ""); }

std::string cloneName(std::string_view address) {
  std::string_view a = base::TrimRight(address, "/");
  if (size_t slash = a.rfind('/'); slash != std::string_view::npos) a = a.substr(slash + 1);
  a = base::TrimSuffix(a, ".git");
  if (size_t colon = a.rfind(':'); colon != std::string_view::npos) a = a.substr(colon + 1);
  if (a.empty() || a == "." || a == "..") return "repo";
  return std::string(a);
}

base::Result<std::string> App::GitClone(std::string address, std::string parent) {
  std::string a(base::TrimSpace(std::string_view(address)));
  if (a.empty() || parent.empty()) return base::Fail(i18n::Errorf("укажите URL и папку"));
  std::string target = base::Join({parent, cloneName(a)});
  if (nonEmptyFolder(target)) return base::Fail(i18n::Errorf("папка %s уже существует и не пуста", target));
  auto g = git();
  if (!g) return base::Fail(g.error());
  auto [c, cancel] = base::WithTimeout(ctx, kCloneDeadline);
  base::Status s = g->Clone(c, a, target);
  cancel();
  if (!s) return base::Fail(shownError(s.error()));
  std::string found = findCollection(target);
  return found.empty() ? target : found;
}

void bindGitClone(Bridge& b, App& a) { b.Bind("GitClone", a, &App::GitClone); }

}  // namespace corvane::desktop
