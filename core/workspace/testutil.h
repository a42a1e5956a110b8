/*
 * Opens a workspace over two temporary folders and checks its tree and its files against what a
 * test expects. A test writes the collection files first and then calls Open, because the load
 * happens there. The tree check goes through the golden text comparison, while the check for
 * leftovers loads the folder anew, so it judges what is on disk and not the snapshot in memory. A
 * separate struct, named as a friend by the workspace, forwards calls to its private members.
 */
#pragma once
// Helpers for the workspace tests: a collection in a temporary folder with a real state
// folder, golden trees and leftovers checks.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/contract/contract.h"
#include "core/workspace/workspace.h"
#include "testing/tempdir.h"

namespace corvane::workspace::test {

namespace fs = std::filesystem;

struct Fixture {
  testing::TempDir coll;
  testing::TempDir state;

  // Each call loads the folder anew into an independent workspace, so a second one shows what the
  // first left on disk. A failed open is recorded as a test failure and gives null.
  std::shared_ptr<Workspace> Open() {
    auto ws = Workspace::Open(coll.str(), secrets::NewFileStore(state.path() / "secrets.json"), state.str());
    EXPECT_TRUE(ws) << (ws ? "" : ws.error().message());
    return ws ? *ws : nullptr;
  }
};

inline bool HasTemporaries(const fs::path& dir) {
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.path().filename().string().starts_with(".tmp-")) return true;
  }
  return false;
}

// got equals testdata/<name>.json; CORVANE_UPDATE_GOLDEN=1 rewrites the file.
inline void ExpectGolden(const std::string& got, const std::string& name) {
  fs::path file = fs::path(CORVANE_WORKSPACE_TESTDATA) / (name + ".json");
  // Only the variable's presence counts, so an empty value also rewrites the file and skips the
  // comparison.
  if (std::getenv("CORVANE_UPDATE_GOLDEN")) {
    std::ofstream(file) << got;
    return;
  }
  // A missing golden file reads as empty text, so non-empty output fails here with its full text
  // shown.
  std::ifstream in(file);
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(got, want.str()) << name;
}

// The tree's JSON equals testdata/<name>.json.
inline void ExpectTree(const Workspace& ws, const std::string& name) { ExpectGolden(ToJSON(ws.Tree(), 2) + "\n", name); }

// The folder reads back without problems and without temporary files left behind.
inline void ExpectClean(const Workspace& ws) {
  auto c = collection::Load(ws.Dir);
  // ASSERT leaves only this function: c is not touched after a failed load, but the calling test
  // goes on.
  ASSERT_TRUE(c) << c.error().message();
  // gtest evaluates the streamed operands only when the check fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(c->Problems.empty()) << c->Problems.front().RelPath << ": " << c->Problems.front().Error;
  EXPECT_FALSE(HasTemporaries(ws.Dir));
}

}  // namespace corvane::workspace::test

namespace corvane::workspace {

// The tests' way to the workspace's internal operations.
struct TestPeer {
  static std::pair<vars::Map, vars::Map> fileValues(const Workspace& ws, std::string_view env) {
    return ws.fileValues(env);
  }
  static base::Context netCtx(const Workspace& ws, const base::Context& ctx, runner::Options& opts,
                              bool noCookies, std::shared_ptr<cookies::Jar> jar = nullptr) {
    return ws.netCtx(ctx, opts, noCookies, std::move(jar));
  }
  static base::Result<std::optional<collection::Auth>> resolveAuth(const Workspace& ws, const base::Context& ctx,
                                                                   const std::optional<collection::Auth>& a,
                                                                   const script::Vars& v) {
    return ws.resolveAuth(ctx, a, v);
  }
  static base::Result<std::string> specLocation(const Workspace& ws, std::string_view v) {
    return ws.specLocation(v);
  }
  static std::optional<contract::Result> checkContract(Workspace& ws, const base::Context& ctx,
                                                       const runner::Response& r) {
    return ws.checkContract(ctx, r);
  }
  static specCache& cache(Workspace& ws) { return ws.spec; }
};

}  // namespace corvane::workspace
