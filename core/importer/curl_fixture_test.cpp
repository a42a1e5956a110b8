// The shared Bookshelf API written as cURL commands comes out as the fixture's requests.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/base/fsutil.h"
#include "core/base/text.h"
#include "core/importer/internal.h"
#include "core/runner/runner.h"

namespace corvane::importer {
namespace {

// Checks the importer against a stored collection by building both sides into sendable requests
// and comparing those, not the records themselves. A text file pairs request paths with commands;
// the path finds the expected request, the command goes through Curl, and both are built with the
// same variables. Differences in how a record keeps authentication or a body thus do not matter as
// long as the built request is the same.
const std::string kFixture = std::string(CORVANE_IMPORTER_TESTDATA) + "/shared-api";

// The canonical JSON of a body, or the body itself when it is not JSON.
std::string canonical(const std::optional<std::string>& body) {
  if (!body) return "<none>";
  // Parsing and writing again removes differences of layout between two equal JSON bodies.
  auto v = ParseJSONValue(*body);
  return v ? str(*v) : *body;
}

TEST(CurlFixture, CommandsGiveTheSharedAPIRequests) {
  auto c = collection::Load(kFixture + "/collection");
  ASSERT_TRUE(c) << c.error().message();
  // The message is evaluated only on failure, so Problems[0] is not read from an empty list.
  ASSERT_TRUE(c->Problems.empty()) << c->Problems[0].RelPath << ": " << c->Problems[0].Error;
  EXPECT_EQ(c->AllRequests().size(), 10u);
  ASSERT_EQ(c->Environments.size(), 2u);

  auto text = base::ReadFile(kFixture + "/curl.txt");
  ASSERT_TRUE(text);
  std::vector<std::pair<std::string, std::string>> entries;
  for (std::string_view rest = *text; !rest.empty();) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    // A "# " line opens an entry and holds the request's path; the lines up to the next one are
    // its command, with their line ends kept for continuations. Lines before the first heading are
    // dropped.
    if (line.starts_with("# ")) {
      entries.emplace_back(std::string(line.substr(2)), "");
    } else if (!entries.empty()) {
      entries.back().second += std::string(line) + "\n";
    }
  }
  ASSERT_EQ(entries.size(), 9u);

  const vars::Map values = {{"baseUrl", "http://localhost:8080"}, {"apiKey", "dev-key-123"},
                            {"token", "t0k"}, {"password", "pw"}};
  vars::Scope scope{&values};
  base::Context ctx;
  for (const auto& [rel, command] : entries) {
    SCOPED_TRACE(rel);
    auto found = c->FindRequest(rel);
    ASSERT_TRUE(found.Request);
    const collection::Request& want = *found.Request;
    auto imported = Curl(command);
    ASSERT_TRUE(imported) << imported.error().message();
    const collection::Request& got = imported->Request;

    // The stored request may inherit authentication from its folders, so it is resolved first; the
    // imported one carries its own.
    auto wantAuth = c->EffectiveAuth(want.Auth, found.Folders);
    auto a = runner::Build(ctx, want, wantAuth ? &*wantAuth : nullptr, scope);
    collection::Request gotCopy = got;
    if (want.Body && want.Body->Type == "multipart") {
      // A command line cannot carry the file: compare the text fields, then build both
      // without the body.
      std::vector<collection::KV> wantText, gotText;
      for (const auto& kv : want.Body->Multipart) {
        if (kv.Type != "file") wantText.push_back(kv);
      }
      for (const auto& kv : got.Body->Multipart) {
        // Curl disables a field that names a file, which is how it is told from text here.
        if (!kv.Disabled) gotText.push_back(kv);
      }
      EXPECT_EQ(gotText, wantText);
      // The one warning is for the file field left out.
      EXPECT_EQ(imported->Warnings.size(), 1u);
      collection::Request bare = want;
      bare.Body.reset();
      a = runner::Build(ctx, bare, wantAuth ? &*wantAuth : nullptr, scope);
      gotCopy.Body.reset();
    }
    ASSERT_TRUE(a) << a.error().message();
    auto b = runner::Build(ctx, gotCopy, got.Auth ? &*got.Auth : nullptr, scope);
    ASSERT_TRUE(b) << b.error().message();
    EXPECT_EQ(b->Method, a->Method);
    EXPECT_EQ(b->URL, a->URL);
    EXPECT_EQ(b->Header.Rows(), a->Header.Rows());
    EXPECT_EQ(canonical(b->Body), canonical(a->Body));
  }
}

}  // namespace
}  // namespace corvane::importer
