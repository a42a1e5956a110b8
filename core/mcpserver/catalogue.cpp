// The tool table and the texts the server offers.
#include "core/mcpserver/catalogue.h"

#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "core/base/format.h"
#include "core/base/json.h"
#include "core/base/text.h"
#include "core/mcpserver/mcpserver.h"
#include "core/mcpserver/rawjson.h"
#include "core/mcpserver/tools.h"

namespace corvane::mcpserver {
namespace {

using ojson = nlohmann::ordered_json;

// Builds what a client can discover here: the table of tools with their handlers, the prompts, and
// the initialize instructions. Server::tools() assembles rows that carry properties, hints and a
// callable, then adds the shared collection property to those that work on one collection. The
// prompts live in one static table; promptsListJSON() renders its rows, and promptGetJSON() finds
// one by name and runs its builder on the values promptParams() collected. The texts refer to
// tools by name, so renaming a tool means changing these strings as well.
constexpr std::string_view kCollectionProperty =
    "Collection id from list_collections, or its path. Optional when only one collection "
    "applies.";

// One prompt: its table row and the builder of its text.
struct prompt {
  std::string name, title, description;
  // Only promptsListJSON() reads this list; incoming values are not checked against it. A builder
  // has to look up the same names, or a listed argument has no effect.
  std::vector<std::pair<std::string, std::string>> arguments;  // name, description
  // Receives the values as sent, so it must cope with names that are missing or empty.
  std::function<std::string(const std::map<std::string, std::string>&)> build;
};

// A missing name gives an empty string, and promptParams() stores null as an empty string too, so
// the builders treat absent, null and empty arguments alike.
std::string arg(const std::map<std::string, std::string>& values, const std::string& name) {
  auto it = values.find(name);
  return it == values.end() ? std::string() : it->second;
}

// An empty argument falls back to general wording. With scope "orders" and the rest empty, the
// text opens "Document this part of the API: orders in the project's Corvane collection using the
// corvane MCP tools." Only emptiness is tested, so a scope of a single space counts as given.
std::string documentAPI(const std::map<std::string, std::string>& v) {
  std::string scope = arg(v, "scope"), collection = arg(v, "collection"), folder = arg(v, "folder");
  std::string what = scope.empty() ? "the whole HTTP API of this project"
                                   : "this part of the API: " + scope;
  std::string where = collection.empty() ? "the project's Corvane collection"
                                         : "the Corvane collection " + collection;
  // Goes into step 3, not the opening sentence, so both forms must read on after "with
  // write_request, ".
  std::string place = folder.empty() ? "in a folder per resource" : "in the folder " + folder;
  return "Document " + what + " in " + where + " using the corvane MCP tools.\n\n" +
         "1. Call get_guide, then list_collections (and open_collection if the collection is not "
         "listed), then list_collection.\n"
         "2. Find the API's operations in the code: routes, handlers, request and response types, "
         "validation, auth, status codes.\n"
         "3. For each operation write or update one request with write_request, " + place +
         ", with params, body, docs (Markdown: purpose, parameters, errors) and examples for the "
         "success and the main error responses. Keep what the existing files already have unless "
         "the code says otherwise.\n"
         "4. Make sure the variables used exist (collection variables or an environment such as "
         "local with baseUrl); declare secrets with secret: true and no value.\n"
         "5. Run validate and fix the problems, then finish with a short summary of what was added "
         "or changed.";
}

// The fallbacks are written into the local copies, so one return statement fits both cases. An
// empty task gives "Build the client code the user asks for on top of the API", and an empty
// collection points to list_collections, which step 1 calls first.
std::string useAPI(const std::map<std::string, std::string>& v) {
  std::string task = arg(v, "task"), collection = arg(v, "collection");
  if (task.empty()) task = "the client code the user asks for";
  if (collection.empty()) collection = "the collection the user means (see list_collections)";
  return "Build " + task + " on top of the API described in the Corvane collection " + collection +
         ".\n\n"
         "1. Call list_collections; if the collection is a Git URL or a folder that is not listed, "
         "connect it with open_collection.\n"
         "2. Call get_api_reference for it (optionally per folder) and follow it exactly: methods, "
         "URLs, parameters, bodies, auth and the response shapes from the examples. Take base URLs "
         "from the environments and never hard-code secrets.\n"
         "3. If something you need is missing or unclear in the collection, say so instead of "
         "guessing; send_request can check a real response when the API is reachable.";
}

// The table is built on the first call and kept for the rest of the program, so the returned
// reference stays valid for callers that iterate it. A row added here shows up in both the prompt
// list and the lookup by name, in table order.
const std::vector<prompt>& prompts() {
  static const std::vector<prompt> table = {
      {.name = "document_api",
       .title = "Document the API in Corvane",
       .description = "Find the API operations of this project in its code and write or update a "
                      "Corvane collection that documents them.",
       .arguments = {{"scope", "Part of the API to document (e.g. \"orders\" or a file path); "
                               "empty = the whole API"},
                     {"collection", "Collection id or path to write to; empty = the project's "
                                    "collection"},
                     {"folder", "Folder in the collection for the requests; empty = one folder "
                                "per resource"}},
       .build = documentAPI},
      {.name = "use_api",
       .title = "Build on an API from Corvane",
       .description = "Use the API described in a Corvane collection to write a client, an "
                      "integration or a frontend.",
       .arguments = {{"collection", "Collection id, path or Git URL with the API"},
                     {"task", "What to build, e.g. \"a React page for orders\""}},
       .build = useAPI},
  };
  return table;
}

}  // namespace

// Rows in table order; the table depends only on AllowSend, which decides whether the
// sending tool is offered (last).
std::vector<tool> Server::tools() {
  // Built afresh on each call and returned by value. Handlers that capture this hold a bare
  // pointer, so the Server must outlive the rows. There are 13 rows, or 14 with AllowSend.
  std::vector<tool> t;
  // Needs neither the server nor arguments, so this handler captures nothing and ignores both
  // parameters.
  t.push_back({.name = "get_guide",
               .title = "Corvane format guide",
               .description = "How to write Corvane collection files: layout, request fields, docs, "
                              "examples, auth, environments and rules. Read it once before writing.",
               .properties = {},
               .readOnlyHint = true,
               .destructiveHint = false,
               .idempotentHint = true,
               .openWorldHint = false,
               .handler = [](const base::Context&, std::string_view) -> base::Result<std::string> {
                 return guideText();
               }});
  t.push_back({.name = "list_collections",
               .title = "List collections",
               .description =
                   "All Corvane collections available to you: the project's, the ones opened in "
                   "the Corvane app and the ones added with open_collection. Shows id, name, "
                   "path, Git branch and which one is used when collection is omitted.",
               .properties = {},
               .readOnlyHint = true,
               .destructiveHint = false,
               .idempotentHint = true,
               .openWorldHint = false,
               .handler = [this](const base::Context& ctx,
                                 std::string_view args) { return listCollections(ctx, args); }});
  // path and url are alternatives, which the property list cannot express, so neither carries the
  // trailing true that marks a required property. openWorldHint is set because a Git URL can lead
  // outside the local machine.
  t.push_back(
      {.name = "open_collection",
       .title = "Open collection",
       .description =
           "Connect another collection: a local folder, or a Git repository URL (optionally with "
           "a branch and a sub-folder; GitHub/GitLab \"tree\" links work). Repositories are "
           "cloned once and updated on the next call. Returns the collection id.",
       .properties =
           {{"path", "string",
             "Local folder with corvane.yaml (or a folder that contains collections)"},
            {"url", "string",
             "Git repository URL, e.g. https://github.com/acme/api-docs.git or a browser link "
             "such as https://gitlab.com/acme/api-docs/-/tree/develop/collection"},
            {"branch", "string", "Branch to check out (optional)"},
            {"folder", "string", "Sub-folder of the repository with the collection (optional)"}},
       .readOnlyHint = false,
       .destructiveHint = false,
       .idempotentHint = true,
       .openWorldHint = true,
       .handler = [this](const base::Context& ctx,
                         std::string_view args) { return openCollection(ctx, args); }});
  // The collection tools: handlers that need only this server's registry.
  auto on = [this](base::Result<std::string> (*h)(const Server&, std::string_view)) {
    // Gives a free function the signature the table expects. The inner lambda copies this and h,
    // so it stays valid after the adapter goes out of scope; capturing h by reference would leave
    // it dangling. The context is dropped, so a tool that needs it has to be bound directly.
    return [this, h](const base::Context&, std::string_view args) { return h(*this, args); };
  };
  t.push_back({.name = "get_api_reference",
               .title = "API reference",
               .description = "A compact Markdown reference of a collection: base URLs per environment, "
                              "auth, and for every request the method, URL, parameters, headers, "
                              "body, docs and example responses. Use it to write a client, an "
                              "integration or a frontend for the API.",
               .properties = {{"folder", "string", "Only this folder, e.g. users (optional)"}},
               .readOnlyHint = true,
               .destructiveHint = false,
               .idempotentHint = true,
               .openWorldHint = false,
               .handler = on(apiReference)});
  // One letter apart from list_collections, but not exempt in the loop at the end, so this row
  // gains the collection property and the other does not.
  t.push_back({.name = "list_collection",
               .title = "List collection",
               .description = "The collection tree (folders, requests with method and url, examples), "
                              "collection variables, environments (secret values hidden) and "
                              "unreadable files.",
               .properties = {},
               .readOnlyHint = true,
               .destructiveHint = false,
               .idempotentHint = true,
               .openWorldHint = false,
               .handler = on(listCollection)});
  // The fourth value, true, marks path as required; properties described as optional leave it out.
  t.push_back({.name = "read_file",
               .title = "Read collection file",
               .description = "Raw content of a file in the collection (request, folder.yaml, "
                              "corvane.yaml, environments/*.yaml), or the entries of a directory.",
               .properties = {{"path", "string",
                               "Path relative to the collection root, e.g. users/get-user.yaml", true}},
               .readOnlyHint = true,
               .destructiveHint = false,
               .idempotentHint = true,
               .openWorldHint = false,
               .handler = on(readFile)});
  // Only yaml is required: folder places a new request under a name derived from the request,
  // while path addresses an exact file and takes priority. The idempotent hint fits
  // newRequestPath() in col.cpp, which returns the existing file when it already holds a request
  // of that name, so a repeated write need not add a second file.
  t.push_back(
      {.name = "write_request",
       .title = "Write request",
       .description =
           "Create or replace one request file. The YAML is validated (unknown keys are errors) "
           "and saved in the canonical form; the result shows the saved file and warnings. "
           "Creates the collection and folders when missing. Saved examples are kept when the "
           "new YAML has no examples key.",
       .properties =
           {{"folder", "string",
             "Folder to put a new request in, relative to the collection root (e.g. users or "
             "admin/users); empty = the collection root. The file name is made from the request "
             "name. Ignored when path is given."},
            {"path", "string",
             "Exact file path to create or replace, e.g. users/get-user.yaml (use it to update an "
             "existing request)"},
            {"yaml", "string", "The request in Corvane YAML (see get_guide)", true},
            {"keep_examples", "boolean",
             "Keep existing examples when yaml has none (default true)"}},
       .readOnlyHint = false,
       .destructiveHint = false,
       .idempotentHint = true,
       .openWorldHint = false,
       .handler = on(writeRequest)});
  // yaml is not marked as required because empty text has a meaning here: create the folder alone.
  // strictYAML() fits this, as it accepts blank text and leaves the record untouched.
  t.push_back({.name = "write_folder",
               .title = "Write folder settings",
               .description = "Create a folder or replace its folder.yaml (display name, seq, auth, "
                              "scripts, variables).",
               .properties = {{"path", "string",
                               "Folder path relative to the collection root, e.g. users or "
                               "admin/users",
                               true},
                              {"yaml", "string",
                               "folder.yaml content; may be empty to just create the folder"}},
               .readOnlyHint = false,
               .destructiveHint = false,
               .idempotentHint = true,
               .openWorldHint = false,
               .handler = on(writeFolder)});
  // There is no path property: the file is always corvane.yaml, so the collection argument alone
  // decides which one is written.
  t.push_back({.name = "write_collection",
               .title = "Write collection settings",
               .description = "Create or replace corvane.yaml: collection name, variables, auth and "
                              "scripts.",
               .properties = {{"yaml", "string",
                               "corvane.yaml content (version: 1 is added when missing)", true}},
               .readOnlyHint = false,
               .destructiveHint = false,
               .idempotentHint = true,
               .openWorldHint = false,
               .handler = on(writeCollection)});
  // file is a name inside environments/, unlike the path of read_file and delete, which starts at
  // the collection root.
  t.push_back({.name = "write_environment",
               .title = "Write environment",
               .description = "Create or replace environments/<file>. Variables marked secret: true "
                              "never keep a value in the file; the user fills them in the app.",
               .properties = {{"file", "string",
                               "Environment file name, e.g. local.yaml (\".yaml\" is added when "
                               "missing)",
                               true},
                              {"yaml", "string", "Environment YAML: name and variables", true}},
               .readOnlyHint = false,
               .destructiveHint = false,
               .idempotentHint = true,
               .openWorldHint = false,
               .handler = on(writeEnvironment)});
  // path can be left out because the default file name comes from the scenario's own name.
  t.push_back(
      {.name = "write_scenario",
       .title = "Write scenario",
       .description =
           "Create or replace a scenario: a chain of the collection's requests run in order, "
           "where values taken from one response (extract: token from $.token) are used by the "
           "next requests as {{token}}, and each step checks its response (expect). Run it with "
           "corvane-cli run <dir> --scenario <name>.",
       .properties = {{"path", "string",
                       "File path ending with .scenario.yaml (optional; default "
                       "scenarios/<name>.scenario.yaml)"},
                      {"yaml", "string", "The scenario YAML (see get_guide, section Scenarios)",
                       true}},
       .readOnlyHint = false,
       .destructiveHint = false,
       .idempotentHint = true,
       .openWorldHint = false,
       .handler = on(writeScenario)});
  // The one row with destructiveHint set, so a client that asks before destructive calls can
  // single it out.
  t.push_back({.name = "delete",
               .title = "Delete file or folder",
               .description = "Delete a request file, a folder with everything inside, or an "
                              "environment file.",
               .properties = {{"path", "string", "Path relative to the collection root", true}},
               .readOnlyHint = false,
               .destructiveHint = true,
               .idempotentHint = true,
               .openWorldHint = false,
               .handler = on(deletePath)});
  t.push_back({.name = "validate",
               .title = "Validate collection",
               .description = "Check the whole collection: unreadable files, invalid fields, "
                              "undefined {{variables}}, hard-coded hosts and credentials, missing "
                              "path variable values. Also lists requests without docs or examples.",
               .properties = {},
               .readOnlyHint = true,
               .destructiveHint = false,
               .idempotentHint = true,
               .openWorldHint = false,
               .handler = on(validateCollection)});
  // Without AllowSend the row is absent instead of present and refusing. The flag is read on each
  // call, so a change shows only in tables built afterwards.
  if (AllowSend) {
    // The only row with idempotentHint false, since repeating the call sends the request again.
    t.push_back(
        {.name = "send_request",
         .title = "Send request",
         .description =
             "Send a saved request (with its scripts and tests) and return the response. This "
             "makes a real network call. With save_example the response is stored as an example "
             "in the request file: do not save responses with tokens or personal data. When "
             "corvane.yaml sets openapi, the result has contract: the matched operation and the "
             "problems of the response against the spec.",
         .properties = {{"path", "string", "Request file path, e.g. users/get-user.yaml", true},
                        {"environment", "string", "Environment name or file (optional)"},
                        {"save_example", "string",
                         "Save the response as an example with this name (optional)"},
                        {"timeout_sec", "integer", "Timeout in seconds (default 30)"}},
         .readOnlyHint = false,
         .destructiveHint = false,
         .idempotentHint = false,
         .openWorldHint = true,
         .handler = [this](const base::Context& ctx, std::string_view args) {
           // sendRequest needs the context as well as the server, so it cannot go through the
           // adapter used for the other collection tools.
           return sendRequest(*this, ctx, args);
         }});
  }
  // Every tool that works on one collection takes it as an optional argument.
  for (auto& row : t) {
    // The loop runs after the last push_back, so send_request is covered when present. The
    // exemption goes by name: a new tool that is not tied to one collection must be listed here,
    // and renaming one of these three in its row alone would give it an argument it does not use.
    if (row.name == "get_guide" || row.name == "list_collections" ||
        row.name == "open_collection") {
      continue;
    }
    // Appended after the tool's own properties and left optional by omitting the fourth value.
    // target() in col.cpp reads the argument under this same name, so the two strings must agree.
    row.properties.push_back({"collection", "string", std::string(kCollectionProperty)});
  }
  return t;
}

// Line breaks occur only where \n is written, not where the source wraps. Adjacent literals are
// joined with nothing between them, so each piece has to carry its own trailing space.
std::string instructionsText() {
  return "Corvane stores API documentation as collections of YAML files (one file per request) "
         "in Git repositories.\n"
         "Call get_guide once before writing, and list_collections to see which collections you "
         "can use (this project's,\n"
         "the ones opened in the Corvane app, or any folder or Git URL you connect with "
         "open_collection).\n"
         "To document an API operation you wrote: write_request with folder (or nothing for the "
         "collection root) and the request YAML.\n"
         "To build a client, an integration or a frontend for an API: get_api_reference of that "
         "collection.\n"
         "Use write_* tools instead of editing the YAML by hand: they validate and write the "
         "canonical form.\n"
         "Run validate after a batch of changes. Never put real secrets into files.";
}

std::string promptsListJSON() {
  // ordered_json keeps members in insertion order, where nlohmann::json would sort them by key, so
  // the output follows the order written below.
  ojson list = ojson::array();
  for (const auto& p : prompts()) {
    // Starting from array() gives [] for a prompt without arguments; a default-constructed value
    // would be written as null.
    ojson args = ojson::array();
    for (const auto& [name, description] : p.arguments) {
      // required can be false throughout because the builders have fallback wording for each
      // argument. One without a fallback would need a flag of its own in the table.
      args.push_back(ojson{{"name", name}, {"description", description}, {"required", false}});
    }
    list.push_back(ojson{{"name", p.name},
                         {"title", p.title},
                         {"description", p.description},
                         {"arguments", args}});
  }
  return base::WriteJSON(ojson{{"prompts", list}});
}

namespace {

// The params of prompts/get: a name and an object of strings, names of members matched without
// regard to case. Anything else does not parse, and the name is then empty.
bool promptParams(std::string_view params, std::string& name,
                  std::map<std::string, std::string>& values) {
  auto doc = base::ParseJSON(params);
  if (!doc) return false;
  // Null params succeed with nothing filled in, so the name stays empty and the lookup ends in the
  // unknown prompt error.
  if (doc->is_null()) return true;
  if (!doc->is_object()) return false;
  // Members with other names are ignored once their value parses. If both "name" and "Name" occur,
  // the later one overwrites the earlier.
  for (const auto& [key, raw] : rawMembers(params)) {
    auto v = base::ParseJSON(raw);
    if (!v) return false;
    if (base::EqualFold(key, "name")) {
      if (!v->is_string() && !v->is_null()) return false;
      name = v->is_string() ? v->get<std::string>() : std::string();
    } else if (base::EqualFold(key, "arguments")) {
      if (!v->is_object() && !v->is_null()) return false;
      // A second match replaces the first instead of merging with it: "arguments" with a task
      // followed by "Arguments" with a collection leaves only the collection. Clearing before the
      // null test lets a later null wipe earlier values too.
      values.clear();
      if (v->is_null()) continue;
      for (const auto& [k, value] : v->items()) {
        // One value of another type, such as a number, rejects the params as a whole. values may
        // be partly filled by then, and the caller discards it.
        if (!value.is_string() && !value.is_null()) return false;
        // Argument names keep their case, unlike the two member names above: a builder looks up
        // "scope", so "Scope" is stored but not found.
        values[k] = value.is_string() ? value.get<std::string>() : std::string();
      }
    }
  }
  return true;
}

}  // namespace

base::Result<std::string> promptGetJSON(std::string_view params) {
  std::string name;
  std::map<std::string, std::string> values;
  // A failed parse may leave a partial result, so both are cleared. For {"name": "use_api",
  // "arguments": 5} the name is already set when arguments fails; after clearing, the answer is
  // unknown prompt "" and not a prompt built without its arguments.
  if (!promptParams(params, name, values)) {
    name.clear();
    values.clear();
  }
  for (const auto& p : prompts()) {
    // The comparison is exact, case included. No row has an empty name, so an empty one falls
    // through to the failure below.
    if (p.name != name) continue;
    ojson content = {{"type", "text"}, {"text", p.build(values)}};
    ojson msg = {{"role", "user"}, {"content", content}};
    // A prompt yields a single user message. ojson::array states the list outright, because braces
    // around one JSON value may be taken as a copy of that value instead of a one-element array.
    return base::WriteJSON(ojson{{"description", p.title}, {"messages", ojson::array({msg})}});
  }
  return base::Fail(base::Format("unknown prompt %q", name));
}

}  // namespace corvane::mcpserver
