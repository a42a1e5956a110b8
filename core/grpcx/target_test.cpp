/*
 * Checks the rules that need no server: how an address is read, how status codes are named, how
 * timeouts are written, under which name a .proto file is compiled, and how .proto files load. The
 * first groups are plain tables of input and result. The last group writes small files into a
 * temporary folder, compiles them with fromProtoFiles, and looks at the resulting registry or the
 * error text.
 */
#include <gtest/gtest.h>

#include <google/protobuf/compiler/importer.h>

#include "core/grpcx/internal.h"
#include "core/i18n/i18n.h"
#include "testing/tempdir.h"

namespace corvane::grpcx::internal {
namespace {

TEST(Address, SchemesPortsAndSlashes) {
  struct Case {
    std::string in;
    bool tls;
    std::string addr;
    bool wantTLS;
  } cases[] = {
      {"  grpcs://host  ", false, "host:443", true},
      {"http://host:8080/", true, "host:8080", true},
      {"grpc://host", false, "host:80", false},
      {"host", true, "host:443", true},
      {"https://host", false, "host:443", true},
      {"[::1]:9000", false, "[::1]:9000", false},
      {"host//", false, "host/:80", false},  // only one slash goes
      {"GRPCS://host", false, "GRPCS://host", false},  // prefixes are case-sensitive; ':' is there
  };
  for (const auto& c : cases) {
    Address a = addr(Target{.Addr = c.in, .TLS = c.tls});
    EXPECT_EQ(a.addr, c.addr) << c.in;
    EXPECT_EQ(a.tls, c.wantTLS) << c.in;
  }
}

TEST(CodeNames, TableAndOthers) {
  const char* want[] = {"OK", "CANCELED", "UNKNOWN", "INVALID_ARGUMENT", "DEADLINE_EXCEEDED", "NOT_FOUND",
                        "ALREADY_EXISTS", "PERMISSION_DENIED", "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION",
                        "ABORTED", "OUT_OF_RANGE", "UNIMPLEMENTED", "INTERNAL", "UNAVAILABLE", "DATA_LOSS",
                        "UNAUTHENTICATED"};
  // Covers the whole table, codes 0 to 16; the next two lines take one code from beyond each end.
  for (int i = 0; i < 17; i++) EXPECT_EQ(codeName(i), want[i]);
  EXPECT_EQ(codeName(17), "CODE(17)");
  EXPECT_EQ(codeName(-3), "CODE(-3)");
  EXPECT_EQ(codeName("DeadlineExceeded"), "DEADLINE_EXCEEDED");
}

// The finest unit, starting at microseconds, that fits in eight digits is expected. 200 seconds
// would be 200000000u, nine digits, so milliseconds are used. A hundred years are ten digits in
// seconds and become minutes. Ten nanoseconds are rounded up to 1u and not down to zero.
TEST(Timeouts, AtMostEightDigits) {
  using namespace std::chrono;
  EXPECT_EQ(EncodeTimeout(milliseconds(1500)), "1500000u");
  EXPECT_EQ(EncodeTimeout(seconds(200)), "200000m");
  EXPECT_EQ(EncodeTimeout(hours(24 * 365)), "31536000S");
  EXPECT_EQ(EncodeTimeout(hours(24 * 365 * 100)), "52560000M");
  EXPECT_EQ(EncodeTimeout(nanoseconds(10)), "1u");
}

TEST(ProtoNames, CompileNameAndImportFolders) {
  struct Case {
    std::string path;
    std::vector<std::string> imports;
    std::string name;
  } cases[] = {
      {"/c/protos/api/v1/svc.proto", {"/c/protos/"}, "api/v1/svc.proto"},
      {"/c/protos/api/v1/svc.proto", {"/c/protos"}, "api/v1/svc.proto"},
      {"/c/protos/api/v1/svc.proto", {}, "svc.proto"},
      {"/c/protos/api/v1/svc.proto", {"/other", "/c/protos/api"}, "v1/svc.proto"},
      {"C:\\protos\\svc.proto", {}, "svc.proto"},
      {"svc.proto", {}, "svc.proto"},
  };
  // A slash at the end of an import path makes no difference. A folder that does not match, like
  // "/other", is passed over. With no match only the file name is left, and a backslash separates
  // folders there too.
  for (const auto& c : cases) EXPECT_EQ(compileName(c.path, c.imports), c.name) << c.path;

  Target t{.ProtoFiles = {"/c/protos/api/v1/svc.proto", "plain.proto"}, .ImportPaths = {"/i"}};
  // The import path comes first, then one folder for each file in the files' order; a bare name
  // gives ".".
  EXPECT_EQ(importFolders(t), (std::vector<std::string>{"/i", "/c/protos/api/v1", "."}));
  EXPECT_EQ(splitPath("a\\b/c.proto"), (std::pair<std::string, std::string>{"a/b", "c.proto"}));
}

class ProtoFiles : public ::testing::Test {
 protected:
  void SetUp() override { i18n::SetLanguage("en"); }
  corvane::testing::TempDir dir;
};

TEST_F(ProtoFiles, WellKnownTypesNeedNoFilesAndNamesFollowImportPaths) {
  auto path = dir.Write("protos/api/v1/svc.proto", R"(syntax = "proto3";
package api.v1;
import "google/protobuf/timestamp.proto";
import "google/protobuf/struct.proto";
message Req { google.protobuf.Timestamp at = 1; google.protobuf.Struct extra = 2; }
service Svc { rpc Do(Req) returns (Req); }
)");
  // The import path ends in a slash, and the file lies two folders below it, so the name keeps
  // "api/v1/".
  auto reg = fromProtoFiles(Target{.ProtoFiles = {path.string()}, .ImportPaths = {dir.str() + "/protos/"}});
  ASSERT_TRUE(reg) << reg.error().message();
  // Only the file that was asked for is listed, not the two imported ones.
  ASSERT_EQ((*reg)->files.size(), 1u);
  EXPECT_EQ((*reg)->files[0]->name(), "api/v1/svc.proto");
  ASSERT_TRUE((*reg)->method("api.v1.Svc/Do"));

  // Without import paths the file's own folder is the only one searched, and the name shrinks to
  // the bare file name.
  reg = fromProtoFiles(Target{.ProtoFiles = {path.string()}});
  ASSERT_TRUE(reg) << reg.error().message();
  EXPECT_EQ((*reg)->files[0]->name(), "svc.proto");

  // Custom options extend descriptor.proto, which is built in as well.
  auto opts = dir.Write("opts.proto", R"(syntax = "proto3";
import "google/protobuf/descriptor.proto";
import "google/protobuf/any.proto";
import "google/protobuf/wrappers.proto";
extend google.protobuf.FieldOptions { string label = 50000; }
message M { string id = 1 [(label) = "key"]; google.protobuf.Any any = 2; google.protobuf.Int64Value n = 3; }
)");
  // The built-in descriptor.proto, any.proto and wrappers.proto are turned back into text and
  // compiled again, so that text has to be valid .proto source.
  reg = fromProtoFiles(Target{.ProtoFiles = {opts.string()}});
  ASSERT_TRUE(reg) << reg.error().message();
}

TEST_F(ProtoFiles, CompileErrorsNameFileLineAndColumn) {
  // The unknown type "strin" stands on the third line after two spaces, which is 3:3 when counted
  // from one.
  auto bad = dir.Write("bad.proto", "syntax = \"proto3\";\nmessage M {\n  strin x = 1;\n}\n");
  auto r = fromProtoFiles(Target{.ProtoFiles = {bad.string()}});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message().starts_with("error in .proto: bad.proto:3:3: ")) << r.error().message();

  r = fromProtoFiles(Target{.ProtoFiles = {dir.str() + "/missing.proto"}});
  ASSERT_FALSE(r);
  // No column is checked, as an error about a file that cannot be read has no position in it.
  EXPECT_TRUE(r.error().message().starts_with("error in .proto: missing.proto")) << r.error().message();

  auto importing = dir.Write("imp.proto", "syntax = \"proto3\";\nimport \"nowhere/x.proto\";\n");
  r = fromProtoFiles(Target{.ProtoFiles = {importing.string()}});
  ASSERT_FALSE(r);
  // The error is raised for the importing file, but the user has to see which import was not
  // found.
  EXPECT_NE(r.error().message().find("nowhere/x.proto"), std::string::npos) << r.error().message();

  // The length 9 is given explicitly, because a string made from the bare literal would stop at
  // the null byte and hold only "a".
  r = fromProtoFiles(Target{.ProtoFiles = {std::string("a\0b.proto", 9)}});
  ASSERT_FALSE(r);
}

}  // namespace
}  // namespace corvane::grpcx::internal
