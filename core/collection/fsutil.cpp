/*
 * Joins paths through base::Join and builds the two errors SafeJoin uses to refuse a path, each
 * quoting the path as the caller gave it.
 */
#include "core/collection/fsutil.h"

#include "core/base/path.h"
#include "core/i18n/i18n.h"

namespace corvane::collection::fsutil {

std::string Join(std::string_view dir, std::string_view rel) { return base::Join({dir, rel}); }

base::Error Invalid(std::string_view path) { return i18n::Errorf("недопустимый путь %q", path); }

base::Error Outside(std::string_view rel) { return i18n::Errorf("путь %q ведёт за пределы коллекции", rel); }

}  // namespace corvane::collection::fsutil
