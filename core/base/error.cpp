/*
 * Holds the process-wide message language and the parts of Error that build translated errors and
 * search a chain of causes.
 */
#include "core/base/error.h"

#include <atomic>

namespace corvane::base {

namespace {
std::atomic<int> messageLanguage{0};
}

int MessageLanguage() { return messageLanguage.load(std::memory_order_relaxed); }

void SetMessageLanguage(int index) {
  // Other indexes are ignored, because message() uses the stored one unchecked on an array of
  // three texts.
  if (index >= 0 && index < 3) messageLanguage.store(index, std::memory_order_relaxed);
}

Error Error::Localized(std::array<std::string, 3> texts, ErrorKind kind,
                       std::shared_ptr<const Error> cause) {
  // The first text is copied before the array is moved into shared storage below.
  Error e(texts[0], kind, std::move(cause));
  e.texts_ = std::make_shared<const std::array<std::string, 3>>(std::move(texts));
  return e;
}

bool Error::Is(ErrorKind k) const {
  for (const Error* e = this; e; e = e->cause()) {
    if (e->kind_ == k) return true;
  }
  return false;
}

}  // namespace corvane::base
