/*
 * Calls each family's bind function once with the same bridge and App, which puts the methods of
 * both within the page's reach.
 */
#include "desktop/methods.h"

namespace corvane::desktop {

void BindMethods(Bridge& b, App& a) {
  bindConfig(b, a);
  bindCollections(b, a);
  bindDemo(b, a);
  bindSend(b, a);
  bindNetwork(b, a);
  bindGit(b, a);
  bindProtocols(b, a);
  bindRun(b, a);
  bindScenarios(b, a);
  bindLoad(b, a);
  bindImports(b, a);
  bindAgents(b, a);
  bindState(b, a);
  bindUpdates(b, a);
  bindMarkdown(b, a);
}

}  // namespace corvane::desktop
