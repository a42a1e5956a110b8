/*
 * Decides whether a file named in a request may be read, and turns its name into an absolute path.
 * The permission, a base folder and a flag for files outside it, travels as a context value that
 * WithFiles stores and resolve reads back. Both public resolvers go through that one check and
 * differ only in which of its two paths they return. A context without the value permits nothing.
 */
#include "core/runner/files.h"

#include "core/base/fsutil.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/i18n/i18n.h"

namespace corvane::runner {
namespace {

struct fileAccess {
  std::string base;
  bool allowOutside = false;
};

bool inside(std::string_view base, std::string_view path) {
  // The slash in "../" matters: a name such as "..data" directly in the folder is still inside.
  auto rel = base::Rel(base, path);
  return rel && *rel != ".." && !rel->starts_with("../");
}

struct resolved {
  std::string clean;
  std::string real;
};

base::Result<resolved> resolve(const base::Context& ctx, std::string_view raw) {
  auto acc = ctx.Value<fileAccess>();
  std::string baseDir = acc ? acc->base : std::string{};
  bool allow = acc && acc->allowOutside;
  std::string shown(base::TrimSpace(raw));
  if (shown.empty()) return base::Fail(i18n::Errorf("не выбран файл"));
  // System calls end a path at the first NUL, so the name checked here would not be the name
  // opened.
  if (base::HasNul(shown)) return base::Fail(i18n::Errorf("файл %q: чтение файлов не разрешено", shown));
  std::string p = shown;
  if (!p.starts_with('/')) {
    if (baseDir.empty()) return base::Fail(i18n::Errorf("относительный путь к файлу %q без папки коллекции", shown));
    p = baseDir + "/" + p;
  }
  p = base::Clean(p);
  // For a missing file: the real path of its nearest existing folder with the rest appended.
  std::string real = base::RealLocation(p);
  if (real.empty()) real = p;
  if (!allow) {
    // Only absolute paths get this far without a base folder; relative ones failed above.
    if (baseDir.empty()) return base::Fail(i18n::Errorf("файл %q: чтение файлов не разрешено", shown));
    // A link inside the collection must not lead outside it: check the real path as well.
    if (!inside(baseDir, p) || !base::StaysInside(base::Clean(baseDir), p)) {
      return base::Fail(i18n::Errorf("файл %q вне папки коллекции — разрешите это в настройках («Файлы вне коллекции»)", shown));
    }
  }
  return resolved{std::move(p), std::move(real)};
}

}  // namespace

base::Context WithFiles(const base::Context& ctx, std::string base, bool allowOutside) {
  return ctx.WithValue(fileAccess{std::move(base), allowOutside});
}

base::Result<std::string> ResolveFile(const base::Context& ctx, std::string_view path) {
  auto r = resolve(ctx, path);
  if (!r) return base::Fail(r.error());
  return std::move(r->clean);
}

base::Result<std::string> ResolveRealFile(const base::Context& ctx, std::string_view path) {
  auto r = resolve(ctx, path);
  if (!r) return base::Fail(r.error());
  return std::move(r->real);
}

}  // namespace corvane::runner
