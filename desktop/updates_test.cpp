// The update check against a loopback manifest, and the download page.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "desktop/testutil.h"
#include "testing/env.h"
#include "testing/server.h"

namespace corvane::desktop {
namespace {

using nlohmann::json;

// A manifest server whose answer the test sets; CORVANE_UPDATE_URL points at it.
class ManifestPeer {
 public:
  // The handler locks and copies answer_ for each request, so a test can change the answer between
  // checks without restarting the server.
  ManifestPeer()
      : server_([this](const testing::Request&) {
          std::lock_guard l(mu_);
          return answer_;
        }) {
    // Set once the server has its address; manifestURL reads the variable on each check, so later
    // Answer calls need no new setup.
    env_.Set("CORVANE_UPDATE_URL", server_.URL("/manifest.json"));
  }
  void Answer(testing::Response r) {
    std::lock_guard l(mu_);
    answer_ = std::move(r);
  }
  void Version(const std::string& version, const std::string& notes = "") {
    Answer({.body = json({{"version", version}, {"notes", notes}, {"assets", json::array()}}).dump()});
  }
  size_t Fetches() const { return server_.Requests().size(); }

 private:
  std::mutex mu_;
  testing::Response answer_{};
  // Declared after mu_ and answer_ so that it is destroyed before them: its handler uses both.
  testing::TestServer server_;
  testing::EnvGuard env_;
};

TEST(Updates, CheckComparesTheManifestVersion) {
  ManifestPeer peer;
  AppTest t;
  struct Case {
    std::string version;
    // Against the running 0.12.0: a leading "v" is accepted, a pre-release of 0.12.0 counts as
    // older than it, and 0.12.1-beta is newer because its patch number is higher. The reply
    // repeats the version as the manifest writes it, "v" included.
    bool available;
  } cases[] = {{"v0.13.0", true}, {"0.12.0", false}, {"0.12.0-rc.1", false}, {"0.12.1-beta", true}};
  for (const Case& c : cases) {
    peer.Version(c.version, "<b>notes</b>");
    EXPECT_EQ(t.Ok("CheckForUpdates"), json({{"available", c.available},
                                              {"current", "0.12.0"},
                                              {"version", c.version},
                                              {"notes", "<b>notes</b>"},
                                              {"canInstall", false}}))
        << c.version;
  }

  peer.Answer({.status = 404});
  EXPECT_EQ(t.Err("CheckForUpdates"), "update manifest: HTTP 404");
  // This answer arrives with success but an empty version, which must fail too and not compare as
  // an old release.
  peer.Answer({.body = R"({"version": ""})"});
  EXPECT_EQ(t.Err("CheckForUpdates"), "update manifest has no version");

  // The check is not part of the network log.
  EXPECT_TRUE(t.shell->Events("net:trace").empty());
  EXPECT_TRUE(AppTestPeer::netLogIds(*t.app).empty());
}

TEST(Updates, StartupCheckOnceQuietAndSkippable) {
  ManifestPeer peer;
  AppTest t;

  peer.Version("0.13.0", "Faster tree.");
  t.app->checkUpdatesLater(std::chrono::milliseconds(10));
  // Joining the check's thread makes the event list and the fetch count final before they are
  // read.
  AppTestPeer::waitUpdateCheck(*t.app);
  auto events = t.shell->Events("update:available");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(json::parse(events[0].Payload), json({{"available", true},
                                                   {"current", "0.12.0"},
                                                   {"version", "0.13.0"},
                                                   {"notes", "Faster tree."},
                                                   {"canInstall", false}}));
  EXPECT_EQ(peer.Fetches(), 1u);

  // Nothing newer, or no manifest at all: silence.
  for (testing::Response r : {testing::Response{.body = R"({"version": "0.12.0"})"}, testing::Response{.status = 500}}) {
    // The first answer equals the running version, the second makes the fetch fail; both are
    // fetched (1 + 2 = 3) but neither adds an event.
    peer.Answer(r);
    t.app->checkUpdatesLater(std::chrono::milliseconds(10));
    AppTestPeer::waitUpdateCheck(*t.app);
  }
  EXPECT_EQ(t.shell->Events("update:available").size(), 1u);
  EXPECT_EQ(peer.Fetches(), 3u);

  // With the setting on, start-up fetches nothing; the page's check still does.
  json cfg = t.Ok("GetConfig");
  // The check reads this setting after its delay and before fetching, so the count stays at 3
  // until the page's own call makes it 4.
  cfg["skipUpdateCheck"] = true;
  t.Ok("SaveConfig", {cfg});
  peer.Version("0.13.0");
  t.app->checkUpdatesLater(std::chrono::milliseconds(10));
  AppTestPeer::waitUpdateCheck(*t.app);
  EXPECT_EQ(peer.Fetches(), 3u);
  EXPECT_EQ(t.Ok("CheckForUpdates")["available"], true);
  EXPECT_EQ(peer.Fetches(), 4u);

  // A check still waiting ends with the program instead of holding it.
  t.app->checkUpdatesLater(std::chrono::hours(1));
  auto start = std::chrono::steady_clock::now();
  // Restart destroys the App while its check sleeps for an hour; the cancelled context must cut
  // that sleep short for this to end within five seconds.
  t.Restart();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(Updates, InstallOpensTheDownloadPage) {
  AppTest t;
  // The call has no result value, so the envelope carries null.
  EXPECT_EQ(t.Ok("InstallUpdate", {false}), nullptr);
  EXPECT_EQ(t.shell->URLs(), std::vector<std::string>{downloadURL()});
  EXPECT_TRUE(downloadURL().starts_with("https://"));
}

}  // namespace
}  // namespace corvane::desktop
