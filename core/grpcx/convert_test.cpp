/*
 * Checks that message text comes out in one stable form and that input outside the mapping is
 * refused. Most cases share mapsText, which loads a schema, parses one fixed JSON text and prints
 * it again, so a single string covers loading, parsing and printing. The stability check runs this
 * same test binary a second time as a child process and compares the bytes of both runs.
 */
#include <gtest/gtest.h>

#include <google/protobuf/compiler/importer.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/grpcx/internal.h"
#include "core/i18n/i18n.h"
#include "testing/tempdir.h"

namespace corvane::grpcx::internal {
namespace {

// 2.50 keeps its trailing zero, empty containers stay on one line, and text that is not JSON comes
// back unchanged.
TEST(StableJSON, CompactsThenIndents) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {R"({"a" :  [1, 2.50, {}],"b":{ }})", "{\n  \"a\": [\n    1,\n    2.50,\n    {}\n  ],\n  \"b\": {}\n}"},
      {"  \"x\"  ", "\"x\""},
      {"{not json", "{not json"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(stableJSON(c.in), c.out) << c.in;
}

// Keys are deliberately out of order. Sorted as text, 10 and 100 would come before 2, so the
// expected output shows numeric order.
const char* kMapsJSON =
    R"({"byId":{"10":"ten","9":"nine","-1":"minus","100":"hundred","2":"two"},)"
    R"("money":{"zeta":{"units":"1"},"alpha":{},"mid":{"currency":"KGS"}},"plain":"p"})";

// Failures are returned as text with the stage in front, so a child process can report them
// through its output file as well.
std::string mapsText() {
  auto reg = fromProtoFiles(Target{.ProtoFiles = {std::string(CORVANE_GRPCX_PROTOS) + "/shop/common.proto"},
                                   .ImportPaths = {CORVANE_GRPCX_PROTOS}});
  if (!reg) return "load: " + reg.error().message();
  const pb::Descriptor* d = (*reg)->importer->pool()->FindMessageTypeByName("shop.Maps");
  auto m = fromJSON(**reg, d, kMapsJSON);
  if (!m) return "parse: " + m.error().message();
  auto text = toJSON(**m);
  return text ? *text : "print: " + text.error().message();
}

TEST(MessageJSON, MapsInKeyOrderAndUnsetMessagesAsNull) {
  EXPECT_EQ(mapsText(), R"({
  "byId": {
    "-1": "minus",
    "2": "two",
    "9": "nine",
    "10": "ten",
    "100": "hundred"
  },
  "money": {
    "alpha": {
      "currency": "",
      "units": "0"
    },
    "mid": {
      "currency": "KGS",
      "units": "0"
    },
    "zeta": {
      "currency": "",
      "units": "1"
    }
  },
  "single": null,
  "plain": "p"
})");
}

// The child half of the next test: prints the text into the file it is given.
TEST(MessageJSON, ChildPrint) {
  const char* out = std::getenv("GRPCX_JSON_OUT");
  // In a normal run the variable is unset and the test skips itself; it has work to do only when
  // started as a child.
  if (!out) GTEST_SKIP() << "run by SameBytesInAnotherProcess";
  std::ofstream(out, std::ios::binary) << mapsText();
}

// Protobuf does not promise an iteration order for maps, so two prints within one process could
// agree by chance. A second process is the stronger check.
TEST(MessageJSON, SameBytesInAnotherProcess) {
  corvane::testing::TempDir dir;
  std::string out = dir.str() + "/child.json";
  // The parent puts its own process id into the path. With /proc/self the link would point at the
  // program that opens it, not at this test binary.
  std::string cmd = "GRPCX_JSON_OUT=" + out + " /proc/" + std::to_string(getpid()) +
                    "/exe --gtest_filter=MessageJSON.ChildPrint >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(out, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), mapsText());
}

TEST(MessageJSON, RequiredFieldsAndDepthFollowTheMapping) {
  i18n::SetLanguage("en");
  corvane::testing::TempDir dir;
  // Required fields exist in proto2 but not in proto3, hence a schema written on the spot.
  auto path = dir.Write("p2.proto", "syntax = \"proto2\";\nmessage R { required string id = 1; optional R next = 2; }\n");
  auto reg = fromProtoFiles(Target{.ProtoFiles = {path.string()}});
  ASSERT_TRUE(reg) << reg.error().message();
  const pb::Descriptor* d = (*reg)->importer->pool()->FindMessageTypeByName("R");
  // The inner object has its id while the outer one lacks it.
  auto m = fromJSON(**reg, d, R"({"next": {"id": "x"}})");
  ASSERT_FALSE(m);
  EXPECT_TRUE(m.error().message().starts_with("message does not match R: ")) << m.error().message();
  auto partial = (*reg)->newMessage(d);
  auto printed = toJSON(*partial);
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.error().message(), "message R lacks required fields: id");
  std::string deep;
  // The text is well formed, 201 nested objects each with its id, so the refusal can come only
  // from the nesting depth.
  for (int i = 0; i < 200; i++) deep += R"({"id":"x","next":)";
  deep += R"({"id":"x"})" + std::string(200, '}');
  EXPECT_FALSE(fromJSON(**reg, d, deep));
}

}  // namespace
}  // namespace corvane::grpcx::internal
