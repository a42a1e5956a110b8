#pragma once
// Inside the Git family (git*.cpp): running one operation on the open collection's
// repository, and errors as the page may see them (remote addresses without credentials).

#include <functional>

#include "core/base/error.h"
#include "core/gitx/gitx.h"

namespace corvane::desktop {

class App;
class Bridge;

// The error with every remote address in its text redacted (base::RedactURLs); the error
// itself when there was nothing to redact.
base::Error shownError(const base::Error& e);
base::Status shown(base::Status s);

// Runs op on the repository of the open collection (App::repo), then, when reload is set,
// reloads the collection (App::afterGit); the error comes out redacted.
base::Status onRepo(App& a, bool reload, const std::function<base::Status(const gitx::Repo&)>& op);

// The same for an operation with a result and no reload.
template <class T, class F>
base::Result<T> onRepoValue(App& a, F&& op);

void bindGitFiles(Bridge& b, App& a);
void bindGitClone(Bridge& b, App& a);
void bindGitCreds(Bridge& b, App& a);

}  // namespace corvane::desktop

#include "desktop/app.h"

namespace corvane::desktop {

template <class T, class F>
base::Result<T> onRepoValue(App& a, F&& op) {
  auto r = a.repo();
  if (!r) return base::Fail(shownError(r.error()));
  base::Result<T> v = op(*r);
  if (!v) return base::Fail(shownError(v.error()));
  return v;
}

}  // namespace corvane::desktop
