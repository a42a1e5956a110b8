// The demo collection: built into the program, copied into the state folder once, then opened
// like any other collection (the user's edits there are kept).

#include <sys/stat.h>

#include "core/base/atomicfile.h"
#include "core/base/fsutil.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/i18n/i18n.h"
#include "desktop/app.h"
#include "desktop/bridge.h"
#include "desktop/embedded.h"
#include "desktop/methods.h"

namespace corvane::desktop {

base::Result<CollectionInfo> App::OpenDemo() {
  if (stateDir.empty()) return base::Fail(i18n::Errorf("папка состояния программы недоступна"));
  std::string dir = base::Join({stateDir, "demo"});
  struct stat st{};
  if (::stat(base::Join({dir, "corvane.yaml"}).c_str(), &st) != 0) {
    for (const EmbeddedFile& f : DemoFiles()) {
      std::string target = base::Join({dir, base::TrimPrefix(f.Path, "demo")});
      if (f.Dir) {
        if (auto s = base::MakeDirs(target, 0755); !s) return base::Fail(s.error());
        continue;
      }
      if (auto s = base::MakeDirs(base::Dir(target), 0755); !s) return base::Fail(s.error());
      if (auto s = base::WriteFileAtomic(target, f.Data, 0644); !s) return base::Fail(s.error());
    }
  }
  return OpenCollection(dir, false);
}

void bindDemo(Bridge& b, App& a) { b.Bind("OpenDemo", a, &App::OpenDemo); }

}  // namespace corvane::desktop
