// The guide, the prompts and the guide resource.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/base/text.h"
#include "core/collection/collection.h"
#include "core/mcpserver/catalogue.h"
#include "core/mcpserver/lint.h"
#include "core/mcpserver/mcpserver.h"
#include "testing/tempdir.h"

namespace corvane::mcpserver {
namespace {

// The YAML examples of the guide: each starts with a comment naming its file.
std::vector<std::pair<std::string, std::string>> examples(const std::string& guide) {
  std::vector<std::pair<std::string, std::string>> out;
  const std::string open = "```yaml\n# ";
  // The opening includes "# ", so a yaml block that does not begin with a comment is not taken as
  // an example. Each search resumes one byte after the last match, which finds the next block.
  for (size_t at = guide.find(open); at != std::string::npos; at = guide.find(open, at + 1)) {
    size_t nameEnd = guide.find('\n', at + open.size());
    // The search starts at the line break that ends the name, so an example without content gives
    // an empty text instead of running on into the next block.
    size_t end = guide.find("\n```", nameEnd);
    // The length end - nameEnd keeps the line break before the closing fence: "# a.yaml", "name:
    // x" and the fence give the name "a.yaml" and the text "name: x\n".
    out.emplace_back(guide.substr(at + open.size(), nameEnd - at - open.size()),
                     guide.substr(nameEnd + 1, end - nameEnd));
  }
  return out;
}

// Decodes the text as R and reports unknown fields through Strict. It expects rather than asserts,
// so one bad example does not hide the others; error() is only evaluated when decoding failed.
template <class R>
void strict(const std::string& file, const std::string& text) {
  R r;
  auto st = collection::Unmarshal(text, r, {.Strict = true});
  EXPECT_TRUE(st.has_value()) << file << ": " << st.error().message();
}

// Every example decodes strictly, and together they are a collection the linter passes.
TEST(Guide, ExamplesAreAValidCollection) {
  const std::string& guide = guideText();
  EXPECT_GT(guide.size(), 12000u);
  // Where an agent's sends get secret values from.
  EXPECT_NE(guide.find("`CORVANE_VAR_<NAME>` in the environment the agent server was started with"),
            std::string::npos);
  EXPECT_TRUE(guide.starts_with("# Writing Corvane collections\n"));
  auto list = examples(guide);
  // Asserted, because with no examples found the loop below would check nothing.
  ASSERT_GE(list.size(), 10u);
  testing::TempDir t;
  // The path picks the type, and the order matters: the exact name first, then the suffix, then
  // the directory, then scenarios. What remains must be a request.
  for (const auto& [file, text] : list) {
    if (file == "corvane.yaml") {
      strict<collection::Collection>(file, text);
    } else if (file.ends_with("folder.yaml")) {
      strict<collection::Folder>(file, text);
    } else if (file.starts_with("environments/")) {
      strict<collection::Environment>(file, text);
    } else if (collection::IsScenarioFile(file)) {
      strict<collection::Scenario>(file, text);
    } else {
      strict<collection::Request>(file, text);
    }
    // Written to disk as well, so that Load sees the examples together as one collection.
    t.Write(file, text);
  }
  auto c = collection::Load(t.str());
  ASSERT_TRUE(c.has_value()) << c.error().message();
  // Problems[0] is only evaluated when the expectation fails, that is when the list has an entry.
  EXPECT_TRUE(c->Problems.empty()) << c->Problems[0].RelPath << ": " << c->Problems[0].Error;
  linter lint = newLinter(&*c);
  issues found = lint.collection();
  // collection() does not look at scenarios, so their findings are added here.
  for (const auto& s : c->Scenarios) found.append(lint.scenario(s.RelPath, s));
  EXPECT_EQ(found.errors(), std::vector<std::string>{});
  // Counted while collection() walks the folders; adding a request example to the guide or
  // removing one changes this number.
  EXPECT_EQ(lint.requests, 6);
  // The examples follow the house style they teach.
  EXPECT_EQ(found.warnings(), std::vector<std::string>{});
}

TEST(Guide, PromptsAndResource) {
  Server s;
  // Gives the text of the first message of a prompt, the part these checks compare.
  auto get = [&](const std::string& params) {
    auto r = promptGetJSON(params);
    EXPECT_TRUE(r.has_value());
    return nlohmann::json::parse(*r)["messages"][0]["content"]["text"].get<std::string>();
  };
  // Without arguments the prompt falls back to its default wording. The whole text is pinned, so a
  // change to it must be made here too.
  EXPECT_EQ(get(R"({"name":"use_api"})"),
            "Build the client code the user asks for on top of the API described in the Corvane "
            "collection the collection the user means (see list_collections).\n\n"
            "1. Call list_collections; if the collection is a Git URL or a folder that is not listed, "
            "connect it with open_collection.\n"
            "2. Call get_api_reference for it (optionally per folder) and follow it exactly: methods, "
            "URLs, parameters, bodies, auth and the response shapes from the examples. Take base URLs "
            "from the environments and never hard-code secrets.\n"
            "3. If something you need is missing or unclear in the collection, say so instead of "
            "guessing; send_request can check a real response when the API is reachable.");
  // Both arguments must reach the text: the scope in the first sentence, the folder in the
  // write_request step. Without a folder the prompt asks for one per resource instead.
  std::string doc = get(R"({"name":"document_api","arguments":{"scope":"orders","folder":"shop"}})");
  EXPECT_TRUE(doc.starts_with("Document this part of the API: orders in the project's Corvane "
                              "collection using the corvane MCP tools.\n\n1. Call get_guide"))
      << doc;
  EXPECT_NE(doc.find("with write_request, in the folder shop, with params"), std::string::npos);
  EXPECT_TRUE(doc.ends_with("or changed."));
  EXPECT_NE(get(R"({"name":"document_api"})").find("in a folder per resource"), std::string::npos);
  auto list = nlohmann::json::parse(promptsListJSON());
  // The checks go by index, so the order of the prompts and of their arguments is fixed too.
  EXPECT_EQ(list["prompts"][0]["name"], "document_api");
  EXPECT_EQ(list["prompts"][1]["arguments"][1]["name"], "task");

  // get_guide and the resource give the same text.
  std::string guide;
  // If no tool has this name, guide stays empty and the comparison below fails.
  for (auto& t : s.tools()) {
    if (t.name == "get_guide") guide = *t.handler(base::Context::Background(), "{}");
  }
  EXPECT_EQ(guide, guideText());
  // Sent as a whole JSON-RPC line, so that parsing and dispatch are covered along with the text.
  auto answer = nlohmann::json::parse(s.handleLine(
      base::Context::Background(),
      R"({"jsonrpc":"2.0","id":1,"method":"resources/read","params":{"uri":"corvane://guide"}})"));
  EXPECT_EQ(answer["result"]["contents"][0]["text"], guideText());
}

}  // namespace
}  // namespace corvane::mcpserver
