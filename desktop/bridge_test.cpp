/*
 * Checks the bridge at both ends: the full table an application registers, reached through
 * AppTest, and a bare Bridge whose handlers are added by hand. Message text goes in through Handle
 * or Dispatch, just as the page posts it, and the envelope that comes back is compared. So
 * parsing, argument decoding, the method and result encoding are covered in one pass. The last
 * test stands apart and tries addresses on BrowserURL.
 */
#include "desktop/bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "desktop/testutil.h"

namespace corvane::desktop {
namespace {

using nlohmann::json;

// The list is the whole contract with the page. A method bound but not listed fails the test just
// like one listed but not bound, so a new binding needs its name here too.
TEST(Bridge, BindsTheMethodsOfTheApplicationCore) {
  AppTest t;
  std::vector<std::string> want = {
      "CancelSend",      "CheckStyle",     "ClearHistory",      "CloseCollection", "CreateFolder",
      "CreateRequest",   "CreateRequestFrom", "Delete",         "DeleteEnvironment", "DuplicateRequest",
      "FormatCollection", "FormatJSON",    "GetConfig",         "GetRequest",      "History",
      "HistoryRequest",  "Info",           "InitialCollection", "MoveItem",        "MoveItemBefore",
      "NewCollection",   "OpenCollection", "OpenDemo",          "PickDirectory",   "Reload",
      "RemoveRecent",    "Rename",         "SaveConfig",        "SaveEnvironment", "SaveRequest",
      "SaveSettings",    "Send",           "SetActiveEnv",      "Tree"};
  // Network, certificates, cookies and OAuth 2.0 tokens.
  want.insert(want.end(), {"NetLog", "NetLogClear", "GetNetSettings", "SaveNetSettings", "TestNetSettings",
                           "PickCertFile", "PickBodyFile", "CollectionRelPath", "CookiesList", "CookieSave",
                           "CookieUpdate", "CookieDelete", "FetchServerCerts", "TrustCertificate", "OAuth2Status",
                           "OAuth2GetToken", "OAuth2ClearToken"});
  // Git.
  want.insert(want.end(), {"GitCredentials", "GitSetCredential", "GitDeleteCredential", "GitState", "GitTrust",
                           "GitInit", "GitSetIdentity", "GitCheckout", "GitCreateBranch", "GitCommit", "GitFetch",
                           "GitPull", "GitPush", "GitPushTo", "GitSetRemote", "GitRenameRemote", "GitRemoveRemote",
                           "GitUpdateFrom", "GitMergeInto", "GitAbortMerge", "GitContinueMerge", "GitConflict",
                           "GitResolveFields", "GitResolveSide", "GitResolveContent", "GitDiff", "GitDiscard",
                           "GitLog", "GitCommitFiles", "GitCommitDiff", "GitDiscardAll", "GitAddRemote",
                           "GitDeleteBranch", "GitStash", "GitStashPop", "GitPullRequestURL", "GitClone",
                           "SetGitHubToken", "GitDescribe", "GitSuggestMessage"});
  // Protocols.
  want.insert(want.end(), {"CodegenLangs", "Snippet", "SaveTextFile", "SaveResponseBody", "MockStart", "MockStop",
                           "MockState", "GraphQLSchema", "GrpcDescribe", "PickProtoFiles", "StreamOpen", "StreamSend",
                           "StreamCloseSend", "StreamClose"});
  // Runs, scenarios, load tests, import and agents.
  want.insert(want.end(), {"AgentSetup", "WriteMCPConfig", "PickImportFile", "ImportFromPath", "ImportFromText",
                           "ImportFromFile", "ImportFromURL", "ImportNew", "ImportInto", "ParseCurl", "CopyAsCurl",
                           "LoadRun", "LoadCancel", "RunCollection", "CancelRun", "RunList", "PickDataFile",
                           "PickSpecFile", "GetFolder", "SaveFolder", "ClearCurrent", "Scenarios", "GetScenario",
                           "SaveScenario", "DeleteScenario", "RunScenario"});
  // The shell's.
  want.insert(want.end(), {"CheckForUpdates", "GetAppInfo", "GetUIState", "InstallUpdate", "OpenPath", "Quit",
                           "RenderMarkdown", "SaveUIState", "SecretsBackend", "SetDirtyCount", "SetLanguage",
                           "SetTheme", "SystemLanguage"});
  // The list is grouped by family while Names gives byte order. std::string compares bytes the
  // same way, so sorting makes the two vectors comparable; as vectors, they would also differ over
  // a name listed twice.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(t.bridge->Names(), want);
}

// Each case must be stopped before the method does its work. The numbers given to MoveItem probe
// separate limits of its int64_t index: 1.5 has a fraction, 1e30 is whole but far too large, and
// 18446744073709551615 is 2^64-1, which fits an unsigned 64-bit integer but not a signed one.
TEST(Bridge, RefusesBadCallsWithMessages) {
  AppTest t;
  std::string dir = t.Collection("c", {{"ping.yaml", "name: Ping\nurl: http://127.0.0.1:9/\n"}});
  struct Case {
    const char* message;  // what the page posts
    const char* want;     // the error text
  } cases[] = {
      {R"({"method": "Nope", "args": []})", R"(unknown method "Nope")"},
      {R"({"method": "OpenCollection", "args": ["/x"]})", "OpenCollection: expected 2 arguments, got 1"},
      {R"({"method": "GetConfig", "args": [1]})", "GetConfig: expected 0 arguments, got 1"},
      {R"({"method": "GetConfig", "args": {}})", "malformed method call"},
      {R"({"args": []})", "malformed method call"},
      {R"([1, 2])", "malformed method call"},
      {R"({"method": "GetConfig", "args": [)", "malformed method call: "},
      {R"({"method": "OpenCollection", "args": ["/x", "yes"]})", "OpenCollection: argument 2: expected boolean, got string"},
      {R"({"method": "OpenCollection", "args": [7, false]})", "OpenCollection: argument 1: expected string, got number"},
      {R"({"method": "MoveItem", "args": ["a", "", 1.5]})", "MoveItem: argument 3: expected integer, got number"},
      {R"({"method": "MoveItem", "args": ["a", "", 1e30]})", "MoveItem: argument 3: number out of range"},
      {R"({"method": "MoveItem", "args": ["a", "", 18446744073709551615]})", "MoveItem: argument 3: number out of range"},
      {R"({"method": "SaveConfig", "args": [[]]})", "SaveConfig: argument 1: expected object, got array"},
      {R"({"method": "SaveConfig", "args": [{"timeoutSec": "30"}]})",
       R"(SaveConfig: argument 1: field "timeoutSec": expected integer, got string)"},
      {R"({"method": "SaveConfig", "args": [{"net": {"caCerts": ["a", 1]}}]})",
       R"(SaveConfig: argument 1: field "net.caCerts[1]": expected string, got number)"},
      {R"({"method": "Send", "args": ["tab", [], ""]})", "Send: argument 2: expected object, got array"},
      {R"({"method": "SaveRequest", "args": [{"headers": "x"}]})",
       R"(SaveRequest: argument 1: field "headers": expected array, got string)"},
      {R"({"method": "SaveSettings", "args": [{"variables": [{"name": 5}]}]})",
       R"(SaveSettings: argument 1: field "name": expected string, got number)"},
  };
  // The same refusals with and without an open collection: arguments are checked first.
  for (bool open : {false, true}) {
    // The first pass runs with nothing open, the second with the collection open. A method that
    // looked for the collection before its arguments were decoded would answer "no collection is
    // open" in the first pass.
    if (open) t.Ok("OpenCollection", {dir, false});
    for (const Case& c : cases) {
      json reply = json::parse(t.bridge->Handle(c.message));
      // The ASSERT ends the test here, because reading a missing "err" into a string below would
      // throw.
      ASSERT_TRUE(reply.contains("err")) << c.message << " -> " << reply.dump();
      std::string err = reply["err"];
      // Compares just as many characters as the expected text has. The broken JSON case needs
      // this: after "malformed method call: " comes the parser's own wording, which the test does
      // not pin.
      EXPECT_EQ(err.substr(0, std::string(c.want).size()), c.want) << c.message;
    }
  }
  // Nothing was saved by the refused SaveConfig calls.
  EXPECT_EQ(t.Ok("GetConfig")["timeoutSec"], 30);
}

// Pins the exact bytes of the three envelope shapes. An empty string is still a value and comes
// back as "", a void method gives null, and an error gives its text under "err".
TEST(Bridge, EnvelopesAndRecordsByKey) {
  AppTest t;
  EXPECT_EQ(t.bridge->Handle(R"({"method": "InitialCollection", "args": []})"), R"({"ok":""})");
  EXPECT_EQ(t.bridge->Handle(R"({"method": "SetActiveEnv", "args": ["dev.yaml"]})"), R"({"ok":null})");
  EXPECT_EQ(t.bridge->Handle(R"({"method": "Tree", "args": []})"), R"({"err":"no collection is open"})");

  // Unknown members are ignored, missing ones are zero, null clears.
  json cfg = json::parse(t.bridge->Handle(
      R"({"method": "SaveConfig", "args": [{"timeoutSec": 12.0, "skipUpdateCheck": true, "bogus": {"x": 1}, "baseDir": null}]})"));
  // 12.0 passes as an integer since it has no fraction, unlike the 1.5 refused for MoveItem.
  EXPECT_EQ(cfg, json({{"ok", nullptr}}));
  json got = t.Ok("GetConfig");
  EXPECT_EQ(got["timeoutSec"], 12);
  // SaveConfig takes the argument as the whole configuration and does not merge it into the old
  // one. To change one setting, send back the full record read with GetConfig.
  EXPECT_EQ(got["followRedirects"], false);  // missing from the argument: zero
  EXPECT_EQ(got["skipUpdateCheck"], true);
}

// Holds one call at a gate while another runs to its end, then lets the first one go and waits for
// the bridge to become idle.
TEST(Bridge, DispatchRunsEachCallOnItsOwnThread) {
  Bridge b;
  std::promise<void> release;
  // A Handler is a std::function and so must be copyable. A shared_future can be copied into the
  // lambda, while a promise or a plain future can only be moved.
  std::shared_future<void> gate = release.get_future().share();
  b.Add("Block", [gate](const json&) {
    gate.wait();
    return Bridge::Reply{true, "1"};
  });
  b.Add("Quick", [](const json&) { return Bridge::Reply{true, "2"}; });
  std::promise<std::string> blocked, quick;
  // Both callbacks write to local promises by reference, so those promises must live until the
  // calls have ended; the final Wait sees to that.
  b.Dispatch(R"({"method": "Block", "args": []})", [&](std::string e) { blocked.set_value(e); });
  b.Dispatch(R"({"method": "Quick", "args": []})", [&](std::string e) { quick.set_value(e); });
  // Gets its answer while Block still waits at the gate. If both calls shared one thread, this get
  // would hang.
  EXPECT_EQ(quick.get_future().get(), R"({"ok":2})");
  // A zero timeout merely asks for the current state: Block has not returned, so the answer is
  // false.
  EXPECT_FALSE(b.Wait(std::chrono::milliseconds(0)));
  release.set_value();
  EXPECT_EQ(blocked.get_future().get(), R"({"ok":1})");
  // A delivered envelope does not yet mean that the call has been counted as finished. The
  // promises are declared after b and so are destroyed before its destructor can wait, which makes
  // this wait necessary.
  EXPECT_TRUE(b.Wait(std::chrono::seconds(10)));
}

// The table accepts http and https with a host, in either letter case, and mailto with an address.
// Other schemes, a missing "//" or host, and a line break inside the address are refused.
TEST(Bridge, BrowserAddresses) {
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://example.test/docs", true}, {"HTTP://example.test", true}, {"mailto:team@example.test", true},
      {"file:///etc/passwd", false},       {"javascript:alert(1)", false}, {"app://corvane/index.html", false},
      {"https:example.test", false},       {"https://", false},            {"https://x.test/\nHost: y", false},
      {"", false},                         {"mailto:", false},
  };
  for (const Case& c : cases) EXPECT_EQ(BrowserURL(c.url), c.ok) << c.url;
}

}  // namespace
}  // namespace corvane::desktop
