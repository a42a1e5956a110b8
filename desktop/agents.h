#pragma once
// The record of the agent set-up (agents.cpp): where .mcp.json lives and whether it names
// the "corvane" server.

#include <nlohmann/json_fwd.hpp>

#include <string>

#include "core/base/error.h"
#include "desktop/fields.h"

namespace corvane::desktop {

struct AgentSetup {
  std::string Collection{};  // the open collection's absolute folder
  std::string RepoRoot{};    // top of the Git work tree holding it; empty outside one
  std::string Prefix{};      // the collection folder relative to RepoRoot; empty at the top
  std::string CLI{};         // corvane-cli, or empty when not found
  std::string App{};         // this program, or empty
  std::string MCPFile{};     // .mcp.json in RepoRoot, else in the collection folder
  bool Configured = false;   // the file reads and its mcpServers object has "corvane"
};

template <>
struct Fields<AgentSetup> {
  template <class V, class R>
  static void Describe(V& v, R& r) {
    v(r.Collection, "collection");
    v(r.RepoRoot, "repoRoot");
    v(r.Prefix, "prefix");
    v(r.CLI, "cli");
    v(r.App, "app");
    v(r.MCPFile, "mcpFile");
    v(r.Configured, "configured");
  }
};

// Reads .mcp.json without following a link at the file itself (a link is unreadable: a clone's
// link would copy an outside file in). Blank text is an empty object; other text must be one
// JSON value, kept with its members in their order and its numbers as written.
base::Result<nlohmann::ordered_json> readMCP(const std::string& path);
// corvane-cli on the search path, else in /usr/local/bin, /usr/bin, /opt/homebrew/bin or
// ~/.local/bin; empty when none holds it.
std::string findCLI();
// APPIMAGE when set, else this program's path with links resolved; empty when unknown.
std::string appExecutable();

}  // namespace corvane::desktop
