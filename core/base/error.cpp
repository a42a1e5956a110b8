#include "core/base/error.h"

namespace corvane::base {

bool Error::Is(ErrorKind k) const {
  for (const Error* e = this; e; e = e->cause()) {
    if (e->kind_ == k) return true;
  }
  return false;
}

}  // namespace corvane::base
