#pragma once
// What the collection tools share: the collection one call works on, the path rule, strict
// decoding of agent YAML and the replies of the write tools. Private to the package.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/collection/collection.h"
#include "core/mcpserver/mcpserver.h"

namespace corvane::mcpserver {

// The collection folder a tool works on; it may not exist yet.
struct col {
  std::string dir;

  bool exists() const;
  base::Result<collection::Collection> load() const;
  // Init when there is no collection yet; true when it was made now.
  base::Result<bool> ensure() const;
  // (relative, absolute): trimmed, one "./" removed, joined safely, hidden elements refused.
  base::Result<std::pair<std::string, std::string>> cleanRel(std::string_view path) const;
  base::Result<std::string> newRequestPath(std::string_view folder, std::string_view name) const;
};

base::Result<col> target(const Server& s, std::string_view args);

// Blank text leaves the record empty; otherwise the one document, unknown keys, NUL bytes and
// further documents refused.
base::Status strictYAML(std::string_view text, collection::Request& r);
base::Status strictYAML(std::string_view text, collection::Folder& r);
base::Status strictYAML(std::string_view text, collection::Collection& r);
base::Status strictYAML(std::string_view text, collection::Environment& r);
base::Status strictYAML(std::string_view text, collection::Scenario& r);

int64_t nextSeq(const collection::Collection& c, std::string_view folder);
bool isYAMLName(std::string_view name);
bool hasKey(std::string_view yaml, std::string_view key);
std::string report(std::string_view head, bool created, std::string_view saved,
                   const std::vector<std::string>& warnings);
std::optional<collection::Auth> cleanAuth(const std::optional<collection::Auth>& a);
std::optional<collection::Scripts> cleanScripts(const std::optional<collection::Scripts>& s);
std::vector<collection::Variable> stripSecrets(std::vector<collection::Variable> vars,
                                               std::vector<std::string>& notes,
                                               std::string_view where);
std::string authType(const std::optional<collection::Auth>& a);

// The handlers.
base::Result<std::string> listCollection(const Server& s, std::string_view args);
base::Result<std::string> readFile(const Server& s, std::string_view args);
base::Result<std::string> writeRequest(const Server& s, std::string_view args);
base::Result<std::string> writeFolder(const Server& s, std::string_view args);
base::Result<std::string> writeCollection(const Server& s, std::string_view args);
base::Result<std::string> writeEnvironment(const Server& s, std::string_view args);
base::Result<std::string> writeScenario(const Server& s, std::string_view args);
base::Result<std::string> deletePath(const Server& s, std::string_view args);
base::Result<std::string> validateCollection(const Server& s, std::string_view args);
base::Result<std::string> sendRequest(const Server& s, const base::Context& ctx,
                                      std::string_view args);
base::Result<std::string> apiReference(const Server& s, std::string_view args);

// One line per enabled pair: name, a space, value.
std::string headerText(const std::vector<collection::KV>& pairs);
// What the reference says about an auth block; secrets never enter it.
std::string describeAuth(const collection::Auth& a);
// The reference's body text of a request body, for comparing with an example's.
std::string bodyText(const std::optional<collection::Body>& b);

}  // namespace corvane::mcpserver
