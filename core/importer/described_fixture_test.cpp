// The shared Bookshelf API as hand-written OpenAPI descriptions and Insomnia exports: each
// writes its golden collection folder byte for byte, with the warnings listed here.
// CORVANE_UPDATE_GOLDEN=1 rewrites the golden trees.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "core/base/fsutil.h"
#include "core/importer/internal.h"
#include "core/importer/testsupport.h"
#include "testing/tempdir.h"

namespace corvane::importer {
namespace {

namespace fs = std::filesystem;

// The directory comes from the build as a macro, so the test does not depend on where it is
// started.
const fs::path kDir = fs::path(CORVANE_IMPORTER_TESTDATA) / "shared-api";

using testsupport::read;
using testsupport::tree;

// One input, the reader to run on it and all it must produce: a folder on disk, the warnings and
// the secrets handed over on the way. Both lists are compared in order.
struct Fixture {
  const char* file;     // below shared-api
  const char* golden;   // below shared-api
  std::function<base::Result<Result>(std::string_view)> reader;
  std::vector<std::string> warnings;
  // Secret values that reach the saver: file, name and value joined by blanks.
  std::vector<std::string> secrets;
};

const std::string kRefWarning = "External $ref is not supported: ./common.yaml#/parameters/TraceId";
const std::string kSpec = "The Insomnia API spec was not imported — import it separately as OpenAPI";
const std::string kTests = "Insomnia Unit Tests were not imported — move them to post-request scripts";
const std::string kScripts = "Insomnia scripts were copied with insomnia.* replaced by pm.* — review them";
const std::string kGRPC =
    "Insomnia gRPC requests were imported without .proto files — server reflection will be used; add .proto files to "
    "the request if needed";
const std::string kSocketIO = "Insomnia Socket.IO requests are not supported and were skipped";

// The v4 export appears twice, as JSON and as YAML, with one golden folder between them; a change
// that affects just one of the two notations therefore fails one row.
const std::vector<Fixture>& fixtures() {
  static const std::vector<Fixture> all = {
      {"openapi/bookshelf.openapi30.yaml", "openapi/golden-30", OpenAPI, {kRefWarning}, {}},
      {"openapi/bookshelf.openapi31.yaml", "openapi/golden-31", OpenAPI, {}, {}},
      {"openapi/bookshelf.swagger20.json", "openapi/golden-20", OpenAPI, {}, {}},
      {"insomnia/bookshelf.v4.json", "insomnia/golden-v4", Insomnia, {kTests, kSpec, kScripts, kGRPC},
       {"dev.yaml apiKey dev-key-123", "prod.yaml apiKey prod-key-456", "my-secrets.yaml account.password hunter2"}},
      // The same export as YAML writes the same tree.
      {"insomnia/bookshelf.v4.yaml", "insomnia/golden-v4", Insomnia, {kTests, kSpec, kScripts, kGRPC},
       {"dev.yaml apiKey dev-key-123", "prod.yaml apiKey prod-key-456", "my-secrets.yaml account.password hunter2"}},
      {"insomnia/two-workspaces.v4.json", "insomnia/golden-two-workspaces", Insomnia, {kSocketIO}, {}},
      {"insomnia/bookshelf.v5.yaml", "insomnia/golden-v5", Insomnia, {kSocketIO, kScripts, kGRPC, kSpec},
       {"dev.yaml apiKey dev-key-123", "prod.yaml apiKey prod-key-456"}},
      {"insomnia/bookshelf-env.v5.yaml", "insomnia/golden-v5-env", Insomnia, {},
       {"dev.yaml apiKey dev-key-123", "staging.yaml apiKey staging-key"}},
  };
  // The table is built on the first call and lives until the program ends, so the reference stays
  // valid.
  return all;
}

TEST(DescribedFixtures, WriteTheGoldenTrees) {
  i18n::SetLanguage("en");
  for (const Fixture& f : fixtures()) {
    SCOPED_TRACE(f.file);
    auto r = f.reader(read(kDir / f.file));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->Warnings, f.warnings);

    testing::TempDir tmp;
    // WriteNew gets a path below the temporary directory that does not exist yet, and creates the
    // collection there.
    const fs::path out = tmp.path() / "bookshelf";
    std::vector<std::string> saved;
    // The saver stands in for a secret store: it records what it is given and reports success so
    // that writing goes on.
    auto st = WriteNew(out.string(), *r, [&](std::string_view file, std::string_view name, std::string_view value) {
      saved.push_back(std::string(file) + " " + std::string(name) + " " + std::string(value));
      return base::Ok();
    });
    ASSERT_TRUE(st) << st.error().message();
    EXPECT_EQ(saved, f.secrets);
    const fs::path golden = kDir / f.golden;
    // The old folder is removed first, because a plain copy would leave files behind that the
    // importer no longer writes. The comparison below then reads the fresh copy.
    if (std::getenv("CORVANE_UPDATE_GOLDEN")) {
      fs::remove_all(golden);
      fs::copy(out, golden, fs::copy_options::recursive);
    }
    // The whole trees are compared, so an extra or absent file fails just as changed content does.
    EXPECT_EQ(tree(out), tree(golden));
  }
  i18n::SetLanguage("ru");
}

}  // namespace
}  // namespace corvane::importer
