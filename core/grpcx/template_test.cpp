/*
 * Checks the JSON text Template builds for messages of the shop test schema. The fixture compiles
 * shop/echo.proto before each test and looks types up by full name in the resulting pool. The
 * tests parse the text back with ordered_json, which keeps keys in the order written, so a change
 * in key order shows up as well as a change in value.
 */
#include <gtest/gtest.h>

#include <google/protobuf/compiler/importer.h>
#include <nlohmann/json.hpp>

#include "core/grpcx/internal.h"

namespace corvane::grpcx::internal {
namespace {

using nlohmann::ordered_json;

class Templates : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = fromProtoFiles(Target{.ProtoFiles = {std::string(CORVANE_GRPCX_PROTOS) + "/shop/echo.proto"},
                                   .ImportPaths = {CORVANE_GRPCX_PROTOS}});
    ASSERT_TRUE(r) << r.error().message();
    reg = *r;
  }
  const pb::Descriptor* type(const std::string& name) {
    const pb::Descriptor* d = reg->importer->pool()->FindMessageTypeByName(name);
    EXPECT_TRUE(d) << name;
    return d;
  }
  // Holds the pool that the descriptors from type() point into, so it must outlive them.
  std::shared_ptr<registry> reg;
};

TEST_F(Templates, KeysInByteOrderWithOneOneofMember) {
  std::string text = Template(type("shop.Sample"));
  auto doc = ordered_json::parse(text);
  std::vector<std::pair<std::string, ordered_json>> want = {
      {"a", ""},
      {"counts", {{"key", 0}}},
      {"createdAt", "2026-01-01T00:00:00Z"},
      {"id", "0"},
      {"name", ""},
      {"status", "UNKNOWN"},
      {"tags", ordered_json::array({""})},
  };
  ASSERT_EQ(doc.size(), want.size()) << text;
  size_t i = 0;
  for (auto& [k, v] : doc.items()) {
    EXPECT_EQ(k, want[i].first);
    EXPECT_EQ(v, want[i].second) << k;
    i++;
  }
  // Pins the two-space indent: brace, newline, two spaces, then "a": "" and a comma make 12
  // characters.
  EXPECT_EQ(text.substr(0, 12), "{\n  \"a\": \"\",");
}

TEST_F(Templates, SelfReferenceEndsAndOptionalsCount) {
  auto doc = ordered_json::parse(Template(type("shop.Node")));
  int levels = 0;
  // The top object is depth 0; depths 0 to 4 have a child key, and the one at depth 5 is empty.
  for (ordered_json* n = &doc; n->contains("child"); n = &(*n)["child"]) levels++;
  EXPECT_EQ(levels, 5);  // four filled copies below the top, then an empty object
  ordered_json* n = &doc;
  for (int i = 0; i < 5; i++) n = &(*n)["child"];
  EXPECT_EQ(*n, ordered_json::object());

  // proto3 optional fields live in oneofs of their own that do not count as oneofs.
  EXPECT_EQ(ordered_json::parse(Template(type("shop.Optionals"))), ordered_json::parse(R"({"level":0,"note":""})"));
  EXPECT_EQ(Template(pb::DescriptorPool::generated_pool()->FindMessageTypeByName("google.protobuf.Empty")), "{}");
}

}  // namespace
}  // namespace corvane::grpcx::internal
