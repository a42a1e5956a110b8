/*
 * Runs the JSON Schema Test Suite against the validator, with draft 4 checked as OpenAPI 3.0 and
 * draft 2020-12 as OpenAPI 3.1. The schema of each group is written to a file and reached by a
 * $ref from a minimal description, so loading and reference resolution are exercised along with
 * validation. Groups listed in a table of exceptions are passed over, each entry with its reason.
 * Where the shared test data is not installed, the tests are skipped and do not fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "core/contract/testutil.h"

namespace corvane::contract {
namespace {

namespace fs = std::filesystem;

const char* const kNoKeyword = "a keyword the validator does not have";
const char* const kRemote = "a reference to another server or a remote meta-schema, which loading refuses";
const char* const kIds = "references through $id, URN or anchor base addresses, which descriptions do not use";
const char* const kAnchor = "named anchors are not JSON pointers";
const char* const kVocabulary = "meta-schema vocabularies are not read";
const char* const kFormat = "formats are assertions for responses here, annotations in 2020-12";
const char* const kRE2 = "RE2 has no long Unicode property names; a pattern that does not compile is ignored";

// An entry takes effect only if its texts equal those of the suite exactly. When a newer suite
// rewords the description of a group, its entry stops matching and the group is run.
struct Skip {
  const char* draft;
  const char* file;   // file name without .json
  const char* group;  // group description, or "*" for the whole file
  const char* reason;
};

// Groups left out, by name, with the reason.
const Skip kSkips[] = {
    {"draft2020-12", "anchor", "*", kAnchor},
    {"draft2020-12", "contains", "*", kNoKeyword},
    {"draft2020-12", "dependentRequired", "*", kNoKeyword},
    {"draft2020-12", "dependentSchemas", "*", kNoKeyword},
    {"draft2020-12", "dynamicRef", "*", kNoKeyword},
    {"draft2020-12", "format", "*", kFormat},
    {"draft2020-12", "if-then-else", "*", kNoKeyword},
    {"draft2020-12", "maxContains", "*", kNoKeyword},
    {"draft2020-12", "minContains", "*", kNoKeyword},
    {"draft2020-12", "propertyNames", "*", kNoKeyword},
    {"draft2020-12", "refRemote", "*", kRemote},
    {"draft2020-12", "unevaluatedItems", "*", kNoKeyword},
    {"draft2020-12", "unevaluatedProperties", "*", kNoKeyword},
    {"draft2020-12", "vocabulary", "*", kVocabulary},
    {"draft4", "additionalItems", "*", kNoKeyword},
    {"draft4", "dependencies", "*", kNoKeyword},
    {"draft4", "refRemote", "*", kRemote},
    {"draft2020-12", "defs", "validate definition against metaschema", kRemote},
    {"draft2020-12", "not", "collect annotations inside a 'not', even if collection is disabled", kNoKeyword},
    {"draft2020-12", "pattern", "pattern with Unicode property escape requires unicode mode", kRE2},
    {"draft2020-12", "ref", "$id must be resolved against nearest parent, not just immediate parent", kIds},
    {"draft2020-12", "ref", "Recursive references between schemas", kIds},
    {"draft2020-12", "ref", "URN base URI with URN and JSON pointer ref", kIds},
    {"draft2020-12", "ref", "URN base URI with URN and anchor ref", kIds},
    {"draft2020-12", "ref", "URN ref with nested pointer ref", kIds},
    {"draft2020-12", "ref", "order of evaluation: $id and $anchor and $ref", kIds},
    {"draft2020-12", "ref", "order of evaluation: $id and $ref", kIds},
    {"draft2020-12", "ref", "order of evaluation: $id and $ref on nested schema", kIds},
    {"draft2020-12", "ref", "ref creates new scope when adjacent to keywords", kNoKeyword},
    {"draft2020-12", "ref", "ref to else", kNoKeyword},
    {"draft2020-12", "ref", "ref to if", kNoKeyword},
    {"draft2020-12", "ref", "ref to then", kNoKeyword},
    {"draft2020-12", "ref", "ref with absolute-path-reference", kIds},
    {"draft2020-12", "ref", "refs with relative uris and defs", kIds},
    {"draft2020-12", "ref", "relative refs with absolute uris and defs", kIds},
    {"draft2020-12", "ref", "remote ref, containing refs itself", kRemote},
    {"draft2020-12", "ref", "simple URN base URI with $ref via the URN", kIds},
    {"draft4", "definitions", "validate definition against metaschema", kRemote},
    {"draft4", "items", "items and subitems", kNoKeyword},
    {"draft4", "ref", "$ref prevents a sibling id from changing the base uri", kIds},
    {"draft4", "ref", "Location-independent identifier", kIds},
    {"draft4", "ref", "Location-independent identifier with base URI change in subschema", kIds},
    {"draft4", "ref", "Recursive references between schemas", kIds},
    {"draft4", "ref", "id must be resolved against nearest parent, not just immediate parent", kIds},
    {"draft4", "ref", "remote ref, containing refs itself", kRemote},
    {"draft4", "uniqueItems", "uniqueItems with an array of items and additionalItems=false", kNoKeyword},
    {"draft4", "uniqueItems", "uniqueItems=false with an array of items and additionalItems=false", kNoKeyword},
};

bool skipped(const std::string& draft, const std::string& file, const std::string& group) {
  return std::any_of(std::begin(kSkips), std::end(kSkips), [&](const Skip& s) {
    // The group is wrapped in a string_view because == between a char pointer and a literal would
    // compare addresses. The other comparisons have a std::string on one side and so compare
    // texts.
    return draft == s.draft && file == s.file && (std::string_view(s.group) == "*" || group == s.group);
  });
}

Value readJSON(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return Value::parse(ss.str());
}

// Runs every file of a draft's folder, or of its optional/ folder only the named files.
void runDraft(const std::string& draft, const std::string& openapi, const std::set<std::string>& optional = {}) {
  fs::path root = testing::TestdataDir();
  // GTEST_SKIP returns from this function only, not from the test that called it, so a test with
  // two calls still makes the second one.
  if (root.empty()) GTEST_SKIP() << "shared test data not found (set CORVANE_TESTDATA)";
  fs::path dir = root / "json-schema-test-suite" / "tests" / draft;
  if (!optional.empty()) dir /= "optional";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "JSON Schema Test Suite not found at " << dir;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    // The iterator does not descend into folders, so the optional cases below a draft's folder run
    // only when a call names them.
    if (!e.is_regular_file() || e.path().extension() != ".json") continue;
    if (optional.empty() || optional.contains(e.path().stem().string())) files.push_back(e.path());
  }
  // The order of a directory listing is unspecified; sorting makes failures appear in the same
  // order on each run.
  std::sort(files.begin(), files.end());
  int ran = 0;
  for (const auto& f : files) {
    std::string name = f.stem().string();
    Value groups = readJSON(f);
    for (const auto& g : groups) {
      std::string group = g["description"];
      if (skipped(draft, name, group)) continue;
      // A folder of its own for each group, which is also the root for the load, so no schema can
      // reach the files of another group.
      testing::TempDir tmp;
      // The schema gets a separate file so that its own references keep their meaning: "#" or
      // "#/$defs/a" inside it has to lead to the root of this schema, not to the root of the
      // description.
      tmp.Write("schema.json", g["schema"].dump());
      auto top = tmp.Write("api.json", R"({"openapi":")" + openapi + R"(","x-schema":{"$ref":"schema.json"}})");
      auto spec = Load(base::Context::Background(), top.string(), tmp.str());
      // ADD_FAILURE records the failure and goes on, so a group that cannot be loaded is reported
      // once and the remaining groups still run.
      if (!spec) {
        ADD_FAILURE() << draft << "/" << name << " | " << group << " | " << spec.error().message();
        continue;
      }
      // Resolved before the cases are run, so that a reference leading nowhere is reported as such
      // and not as a row of wrong verdicts.
      auto schema = (*spec)->resolve((*spec)->rootDoc()["x-schema"]);
      if (!schema) {
        ADD_FAILURE() << draft << "/" << name << " | " << group << " | " << schema.error().message();
        continue;
      }
      for (const auto& t : g["tests"]) {
        auto probs = (*spec)->Validate(**schema, t["data"]);
        // Warnings do not make a value invalid, so the list of problems need not be empty for a
        // valid case.
        bool valid = std::none_of(probs.begin(), probs.end(), [](const Problem& p) { return !p.Warning; });
        EXPECT_EQ(valid, t["valid"].get<bool>()) << draft << "/" << name << " | " << group << " | "
                                                 << t["description"].get<std::string>();
        ++ran;
      }
    }
  }
  // A run that executed no case, say because the folder is empty or its groups are skipped, must
  // not pass as a success.
  EXPECT_GT(ran, 0);
}

// The version matters beyond the file it loads: under 3.0 the validator ignores keywords beside a
// $ref, as draft 4 does, and under 3.1 it applies them.
TEST(SchemaTestSuite, Draft4AsOpenAPI30) { runDraft("draft4", "3.0.3"); }
TEST(SchemaTestSuite, Draft202012AsOpenAPI31) { runDraft("draft2020-12", "3.1.0"); }
// Of the optional cases, those whose behaviour is ours to choose and is chosen the suite's way.
TEST(SchemaTestSuite, OptionalFloatOverflow) {
  // Naming a file is what sends runDraft to the optional/ folder; with no names it would run the
  // main folder again.
  runDraft("draft4", "3.0.3", {"float-overflow"});
  runDraft("draft2020-12", "3.1.0", {"float-overflow"});
}

}  // namespace
}  // namespace corvane::contract
