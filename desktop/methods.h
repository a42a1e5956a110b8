#pragma once
// The bound methods of App, family by family. A family registers its methods from its own
// file with a bind function listed here and called by BindMethods (methods.cpp):
//
//   void bindNetwork(Bridge& b, App& a) {
//     b.Bind("NetLog", a, &App::NetLog);
//     ...
//   }
//
// A record crossing the bridge gets its field table (Fields<T>, fields.h) in the header that
// declares it.

namespace corvane::desktop {

class App;
class Bridge;

// Binds every method of every family.
void BindMethods(Bridge& b, App& a);

void bindConfig(Bridge& b, App& a);
void bindCollections(Bridge& b, App& a);
void bindDemo(Bridge& b, App& a);
void bindSend(Bridge& b, App& a);
void bindNetwork(Bridge& b, App& a);
void bindGit(Bridge& b, App& a);
void bindProtocols(Bridge& b, App& a);
void bindRun(Bridge& b, App& a);
void bindScenarios(Bridge& b, App& a);
void bindLoad(Bridge& b, App& a);
void bindImports(Bridge& b, App& a);
void bindAgents(Bridge& b, App& a);
void bindState(Bridge& b, App& a);
void bindUpdates(Bridge& b, App& a);
void bindMarkdown(Bridge& b, App& a);

}  // namespace corvane::desktop
