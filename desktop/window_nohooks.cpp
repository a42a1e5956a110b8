// The shipped program has no test hooks.
#include "desktop/window_impl.h"

namespace corvane::desktop {

void InstallTestHooks(WindowImpl&) {}

}  // namespace corvane::desktop
