// The network family against real peers: a loopback TLS server that asks for a client
// certificate, a self-signed one, the CONNECT proxy, and a loopback OAuth 2.0 server.

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "core/base/base64.h"
#include "core/base/fsutil.h"
#include "core/base/url.h"
#include "core/netcfg/netcfg.h"
#include "desktop/testutil.h"
#include "testing/certs.h"
#include "testing/filemode.h"
#include "testing/proxy.h"
#include "testing/server.h"

namespace corvane::desktop {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The smallest request the tests pass to Send, in the JSON form the page uses.
json get(const std::string& url) { return {{"type", "http"}, {"name", "R"}, {"method", "GET"}, {"url", url}}; }

// A file that cannot be read gives empty text instead of stopping the test.
std::string readFile(const std::string& path) { return base::ReadFile(path).value_or(""); }

// Follows a passphrase from the page to the secret store: it must be absent from what the page
// gets back and from config.json, yet still open the PKCS#12 file for a check, for a send and
// after a restart.
TEST(Network, APassphraseProtectedClientCertificateLivesInTheSecretStore) {
  testing::TempDir dir;
  testing::CertMaker certs(dir.path());
  testing::CertFiles server = certs.Server();
  std::string p12 = certs.Pkcs12(certs.Client("alice"), "s3cret-pass", false);
  // The server insists on a client certificate from this CA, so a status of 200 below shows that
  // the file was opened with the right passphrase and its certificate presented.
  testing::TestServer srv(testing::TestServer::Echo, {.tls = true,
                                                      .certFile = server.certFile,
                                                      .keyFile = server.keyFile,
                                                      .clientCAFile = certs.CAFile(),
                                                      .requireClientCert = true});
  AppTest t;
  t.Ok("OpenCollection", {t.Collection("c"), false});
  json net = {{"proxyMode", "none"},
              {"caCerts", {certs.CAFile()}},
              {"clientCerts", {{{"host", "127.0.0.1"}, {"pfxFile", p12}, {"passphrase", "s3cret-pass"}}}}};
  t.Ok("SaveNetSettings", {net});

  json shown = t.Ok("GetNetSettings");
  EXPECT_EQ(shown["clientCerts"][0]["hasPassphrase"], true);
  EXPECT_FALSE(shown["clientCerts"][0].contains("passphrase"));
  // The file is searched for the secret itself and then for a passphrase key. The key
  // hasPassphrase, with its capital P, does not match the second search, so the flag may stay in
  // the file.
  std::string file = readFile(t.StateDir() + "/config.json");
  EXPECT_EQ(file.find("s3cret-pass"), std::string::npos) << file;
  EXPECT_EQ(file.find("passphrase\""), std::string::npos) << file;
  // What the page got back checks again with the stored passphrase, and a send presents it.
  t.Ok("TestNetSettings", {shown});
  json ex = t.Ok("Send", {"tab", get(srv.URL("/who")), ""});
  EXPECT_EQ(ex["status"], 200) << ex.dump();
  ASSERT_EQ(srv.Requests().size(), 1u);
  EXPECT_NE(srv.Requests()[0].clientCert.find("alice"), std::string::npos);

  // The stored passphrase belongs to the host however it is typed, and to these files only.
  json other = shown;
  // Spaces around the host must not change the key under which the passphrase is kept, so the
  // check still finds it.
  other["clientCerts"][0]["host"] = "  127.0.0.1 ";
  t.Ok("TestNetSettings", {other});
  // Another host means another key, even if it names the same machine. No passphrase is found, and
  // the protected file does not open with an empty one.
  other["clientCerts"][0]["host"] = "LOCALHOST";
  EXPECT_NE(t.Err("TestNetSettings", {other}), "");
  // After the restart nothing is left in memory: the second send depends on config.json for the
  // file's path and on the store for its passphrase.
  t.Restart();
  t.Ok("OpenCollection", {t.Work().str() + "/c", false});
  EXPECT_EQ(t.Ok("Send", {"tab", get(srv.URL("/again")), ""})["status"], 200);
}

// Each set of settings has one fault, and both the check and the save must refuse it. The sources
// hold these messages in Russian; the tests expect their English translations.
TEST(Network, TheCheckOfTheSettingsRefusesWhatCannotWork) {
  testing::TempDir dir;
  testing::CertMaker certs(dir.path());
  std::string p12 = certs.Pkcs12(certs.Client("bob"), "right", false);
  dir.Write("junk.pem", "not a certificate");
  AppTest t;
  struct Case {
    json net;
    // The start of the expected message. For the wrong passphrase only the host is fixed, since
    // the rest of the text is not this test's concern.
    std::string want;
  } cases[] = {
      {{{"clientCerts", {{{"host", " "}, {"pfxFile", p12}}}}}, "client certificate: enter the host"},
      {{{"clientCerts", {{{"host", "api.test"}, {"certFile", "/c.pem"}}}}},
       "client certificate api.test: choose a PFX or a certificate + key pair"},
      {{{"proxyMode", "manual"}}, "proxy: address is not set"},
      {{{"proxyMode", "manual"}, {"proxyUrl", "ftp://127.0.0.1:21"}}, "proxy: scheme \"ftp\" is not supported (http, https, socks5)"},
      {{{"caCerts", {dir.str() + "/junk.pem"}}}, "CA certificate " + dir.str() + "/junk.pem: neither PEM nor DER"},
      {{{"clientCerts", {{{"host", "api.test"}, {"pfxFile", p12}, {"passphrase", "wrong"}}}}}, "api.test: "},
  };
  for (const Case& c : cases) {
    std::string err = t.Err("TestNetSettings", {c.net});
    EXPECT_TRUE(err.starts_with(c.want)) << c.net.dump() << "\n" << err;
    // Saving has to give the very message the check gave, as both go through validateNet.
    EXPECT_EQ(t.Err("SaveNetSettings", {c.net}), err);
  }
  // After six refused saves the settings are still those of a new program. The mode "system" is
  // filled in for the page, and the two null lists are ones that were never set.
  EXPECT_EQ(t.Ok("GetNetSettings"), json::parse(R"({"proxyMode": "system", "proxyUrl": "", "proxyBypass": "",
    "caCerts": null, "clientCerts": null, "disableCookies": false, "allowExternalFiles": false})"));
}

// The server's certificate comes from a private CA, so that CA is listed too; otherwise the send
// would fail on trust and say nothing about the proxy.
TEST(Network, ManualProxyModeTunnelsThroughTheProxy) {
  testing::TempDir dir;
  testing::CertMaker certs(dir.path());
  testing::CertFiles server = certs.Server();
  auto srv = testing::TestServer::TLS(server.certFile, server.keyFile);
  testing::ConnectProxy proxy;
  AppTest t;
  t.Ok("OpenCollection", {t.Collection("c"), false});
  t.Ok("SaveNetSettings", {{{"proxyMode", "manual"}, {"proxyUrl", proxy.URL()}, {"caCerts", {certs.CAFile()}}}});
  EXPECT_EQ(t.Ok("Send", {"tab", get(srv->URL("/through")), ""})["status"], 200);
  // A status of 200 alone could also come from a direct connection; the proxy's own count shows
  // which way the request went.
  EXPECT_EQ(proxy.Tunnels(), 1);
}

// Only the manual mode with an address yields variables. A bypass list without an address yields
// none, and an address left over in another mode is ignored. The lists are compared with their
// order.
TEST(Network, GitGetsTheManualProxyOnly) {
  struct Case {
    std::string mode, url, bypass;
    std::vector<std::string> want;
  } cases[] = {
      {"manual", "http://p:8080", "", {"HTTPS_PROXY=http://p:8080", "HTTP_PROXY=http://p:8080"}},
      {"manual", "http://p:8080", "localhost,.lan",
       {"HTTPS_PROXY=http://p:8080", "HTTP_PROXY=http://p:8080", "NO_PROXY=localhost,.lan"}},
      {"manual", "", "localhost", {}},
      {"system", "http://p:8080", "", {}},
      {"", "http://p:8080", "", {}},
      {"none", "http://p:8080", "", {}},
  };
  AppTest t;
  for (const Case& c : cases) {
    {
      // Written straight into cfg, because SaveNetSettings would refuse one of the cases: manual
      // mode without an address. The lock is the one gitEnv takes, and the inner block releases it
      // before that call, which would otherwise wait for it.
      std::lock_guard l(AppTestPeer::mu(*t.app));
      NetSettings& n = AppTestPeer::cfg(*t.app).Net;
      n.ProxyMode = c.mode;
      n.ProxyURL = c.url;
      n.ProxyBypass = c.bypass;
    }
    EXPECT_EQ(t.app->gitEnv(), c.want) << c.mode << " " << c.url;
  }
}

TEST(Network, TheLogKeepsTheNewest500AndIdsKeepCounting) {
  AppTest t;
  // These take the ids 1 to 500 and fill the log exactly, so nothing has been dropped before the
  // clearing.
  for (int i = 0; i < 500; ++i) t.app->trace({.Method = "GET", .URL = "http://x/" + std::to_string(i)});
  t.Ok("NetLogClear");
  EXPECT_EQ(t.Ok("NetLog"), json::array());
  // The ids go on from 501 to 1001. That is one entry more than the log holds, so the oldest, 501,
  // goes and 502 to 1001 remain.
  for (int i = 0; i < 501; ++i) t.app->trace({.Method = "GET", .URL = "http://y/" + std::to_string(i)});
  json log = t.Ok("NetLog");
  ASSERT_EQ(log.size(), 500u);
  EXPECT_EQ(log.front()["id"], 502);  // 501, the first after clearing, was dropped
  EXPECT_EQ(log.front()["url"], "http://y/1");
  EXPECT_EQ(log.back()["id"], 1001);
  // The page is told of each exchange as it happens: 500 + 501 events, those of cleared and
  // dropped entries included.
  EXPECT_EQ(t.shell->Events("net:trace").size(), 1001u);
}

// Goes the way a user would: look at the certificate, see a send fail, trust the certificate, then
// see both the verdict and the send change without reopening the collection.
TEST(Network, ASelfSignedServerIsTrustedOnceItsCertificateIs) {
  testing::TempDir dir;
  testing::CertMaker certs(dir.path());
  testing::CertFiles self = certs.Server({.selfSigned = true});
  auto srv = testing::TestServer::TLS(self.certFile, self.keyFile);
  AppTest t;
  t.Ok("OpenCollection", {t.Collection("c"), false});
  // Fetching the chain succeeds although it does not verify; the verdict is part of the answer.
  json before = t.Ok("FetchServerCerts", {srv->Address()});
  EXPECT_EQ(before["trusted"], false);
  EXPECT_NE(before["verifyError"], "");
  ASSERT_EQ(before["chain"].size(), 1u);
  EXPECT_EQ(before["chain"][0]["selfSigned"], true);
  // A failed connection is reported inside the exchange, so the call to Send itself still counts
  // as successful.
  EXPECT_NE(t.Ok("Send", {"tab", get(srv->URL("/")), ""})["error"], "");

  std::string pem = before["chain"][0]["pem"];
  json net = t.Ok("TrustCertificate", {pem, "Staging API!"});
  ASSERT_EQ(net["caCerts"].size(), 1u);
  std::string file = net["caCerts"][0];
  // The slug is in lower case, with the space turned into a dash and the exclamation mark dropped.
  EXPECT_TRUE(fs::path(file).filename().string().starts_with("staging-api-")) << file;
  // From the last dash on there are 13 characters: the dash, eight hex digits and ".pem". Hex
  // digits contain no dash, so rfind lands on the one before them.
  EXPECT_EQ(file.size() - file.rfind('-'), 1 + 8 + 4u) << file;
  EXPECT_EQ(readFile(file), pem);
  // Only the owner may read the file or enter its folder.
  EXPECT_EQ(testing::ModeOf(file), 0600u);
  EXPECT_EQ(testing::ModeOf(t.StateDir() + "/certs"), 0700u);
  EXPECT_EQ(net["proxyMode"], "") << "as stored";
  EXPECT_EQ(t.Ok("GetNetSettings")["proxyMode"], "system");
  // The same text and name lead to the same path, which is not listed twice.
  EXPECT_EQ(t.Ok("TrustCertificate", {pem, "Staging API!"})["caCerts"], net["caCerts"]) << "added once";

  json after = t.Ok("FetchServerCerts", {srv->Address()});
  EXPECT_EQ(after["trusted"], true);
  EXPECT_EQ(after["verifyError"], "");
  EXPECT_EQ(t.Ok("Send", {"tab", get(srv->URL("/")), ""})["status"], 200);

  // The same certificate under another name gets another path and so a second entry, at index 1.
  // The name has no letter or digit, hence "server".
  std::string punct = t.Ok("TrustCertificate", {pem, "?!"})["caCerts"][1];
  EXPECT_TRUE(fs::path(punct).filename().string().starts_with("server-")) << punct;
  EXPECT_EQ(t.Err("TrustCertificate", {"hello", "x"}), "this is not a PEM certificate");
  EXPECT_EQ(t.Err("FetchServerCerts", {""}), "enter the server address");
}

// Covers how chosen paths are shortened, what a cancelled or failing dialog gives, and which
// filters each kind of file gets.
TEST(Network, FileDialogs) {
  AppTest t;
  // Without a collection PickBodyFile fails before opening a dialog, while CollectionRelPath hands
  // its argument back.
  EXPECT_EQ(t.Err("PickBodyFile"), "no collection is open");
  EXPECT_EQ(t.Ok("CollectionRelPath", {"/a/b"}), "/a/b");
  std::string dir = t.Collection("c");
  t.Ok("OpenCollection", {dir, false});
  std::string parent = t.Work().str();
  struct Case {
    std::string chosen, want;
  } cases[] = {
      {dir + "/files/body.json", "files/body.json"},
      {dir + "/..x/body.json", "..x/body.json"},
      {parent + "/outside.json", parent + "/outside.json"},
      {"/etc/hosts", "/etc/hosts"},
  };
  for (const Case& c : cases) {
    // One answer is enough for both calls, since only PickBodyFile opens a dialog. Both must agree
    // on the shortened path; the folder "..x" counts as inside.
    t.shell->Answer({c.chosen});
    EXPECT_EQ(t.Ok("PickBodyFile"), c.want);
    EXPECT_EQ(t.Ok("CollectionRelPath", {c.chosen}), c.want);
  }
  // The answers are used up, so the shell acts as if the user had closed the dialog. The result is
  // empty text, not an error.
  EXPECT_EQ(t.Ok("PickBodyFile"), "") << "cancelled";
  // A dialog that cannot be shown is different from a cancelled one: its error reaches the page.
  t.shell->Fail(base::Error("no display"));
  EXPECT_EQ(t.Err("PickBodyFile"), "no display");
  // The first dialog recorded is that of the first case above, as the refused call opened none.
  TestShell::Dialog body = t.shell->Dialogs().front();
  EXPECT_EQ(body.Options.Title, "File to send");
  EXPECT_EQ(body.Options.Folder, dir);

  struct Kind {
    std::string kind;
    // Each filter is written as label=patterns, in the order the dialog offers them, with "All
    // files" last.
    std::vector<std::string> filters;
  } kinds[] = {
      {"ca", {"Certificates (*.pem, *.crt, *.cer)=*.pem;*.crt;*.cer", "All files=*"}},
      {"cert", {"Certificate (*.pem, *.crt)=*.pem;*.crt;*.cer", "All files=*"}},
      {"key", {"Key (*.key, *.pem)=*.key;*.pem", "All files=*"}},
      {"pfx", {"PKCS#12 (*.pfx, *.p12)=*.pfx;*.p12", "All files=*"}},
      {"other", {"All files=*"}},
  };
  for (const Kind& k : kinds) {
    t.shell->Answer({"/certs/" + k.kind});
    EXPECT_EQ(t.Ok("PickCertFile", {k.kind}), "/certs/" + k.kind);
    TestShell::Dialog d = t.shell->Dialogs().back();
    EXPECT_EQ(d.Kind, "OpenFile");
    EXPECT_EQ(d.Options.Title, "Choose a file");
    std::vector<std::string> got;
    for (const FileFilter& f : d.Options.Filters) got.push_back(f.Label + "=" + f.Patterns);
    EXPECT_EQ(got, k.filters) << k.kind;
  }
  EXPECT_EQ(t.Ok("PickCertFile", {"ca"}), "") << "cancelled";
}

// Edits go through the bridge into the jar of the open collection, and the list read back shows
// the form in which the jar keeps them.
TEST(Network, CookieEditsReachTheCollectionsJar) {
  AppTest t;
  EXPECT_EQ(t.Err("CookiesList"), "no collection is open");
  std::string dir = t.Collection("c");
  t.Ok("OpenCollection", {dir, false});
  // Given with a leading dot, capitals and no path, to show below that the jar keeps it as
  // shop.test with the path "/".
  json a = {{"name", "sid"}, {"value", "1"}, {"domain", ".Shop.Test"}, {"path", ""}};
  json b = {{"name", "lang"}, {"value", "ky"}, {"domain", "shop.test"}, {"path", "/"},
            {"expires", "2099-01-02T03:04:05Z"}, {"secure", true}};
  t.Ok("CookieSave", {a});
  t.Ok("CookieSave", {b});
  EXPECT_EQ(t.Err("CookieSave", {{{"name", " "}, {"domain", "x"}}}), "enter a name and domain");

  json stored = t.Ok("CookiesList");
  ASSERT_EQ(stored.size(), 2u);
  // The cookie saved second is listed first, so the list does not follow the order of saving.
  EXPECT_EQ(stored[0], json::parse(R"({"name": "lang", "value": "ky", "domain": "shop.test", "path": "/",
    "expires": "2099-01-02T03:04:05Z", "secure": true, "httpOnly": false, "hostOnly": false, "sameSite": ""})"));
  EXPECT_EQ(stored[1]["name"], "sid");
  EXPECT_EQ(stored[1]["domain"], "shop.test");
  EXPECT_EQ(stored[1]["path"], "/");
  // No expiry was given, so this is a session cookie, which the page sees as the zero time.
  EXPECT_EQ(stored[1]["expires"], "0001-01-01T00:00:00Z");

  json renamed = stored[1];
  renamed["value"] = "2";
  json blank = renamed;
  // The replacement is refused for its domain of spaces, and the cookie it was meant to replace
  // has to stay.
  blank["domain"] = "  ";
  EXPECT_EQ(t.Err("CookieUpdate", {stored[1], blank}), "enter a name and domain");
  EXPECT_EQ(t.Ok("CookiesList"), stored) << "a refused update changes nothing";
  t.Ok("CookieUpdate", {stored[1], renamed});

  // What the jar holds is in its file: a new program run sees it.
  t.Restart();
  t.Ok("OpenCollection", {dir, false});
  stored = t.Ok("CookiesList");
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1]["value"], "2");
  // The domain is matched whatever its case, and the empty path does not keep the cookie with the
  // path "/" from being found.
  t.Ok("CookieDelete", {"SHOP.test", "", "lang"});
  EXPECT_EQ(t.Ok("CookiesList").size(), 1u);
  // With three empty strings nothing narrows the deletion, so the remaining cookie goes too.
  t.Ok("CookieDelete", {"", "", ""});
  EXPECT_EQ(t.Ok("CookiesList"), json::array());
}

// A loopback authorization server: /authorize sends the browser back with a code, /token
// answers the three grants for client "app" with secret "pw".
class OAuthServer {
 public:
  OAuthServer()
      : srv_([this](const testing::Request& r) {
          // The token request carries its fields in the body, the sign-in address in its query.
          // Both have the same encoding, so either is put behind a made-up address and read by one
          // parser.
          auto q = base::ParseURL("http://x/?" + (r.path == "/token" ? r.body : r.query))->Query();
          if (r.path == "/authorize") {
            return testing::Response{
                .status = 302,
                .headers = {{"Location", q.Get("redirect_uri") + "?code=the-code&state=" + q.Get("state")}}};
          }
          ++tokenRequests;
          // The client has to identify itself in the Basic header; an id and secret sent in the
          // body would not do.
          bool client = r.Header("Authorization") == "Basic " + base::Base64Encode("app:pw");
          std::string grant = q.Get("grant_type");
          // Accepts client credentials, or an authorization code equal to the one /authorize hands
          // out. Any other grant is answered with 401, just like a wrong client.
          bool ok = client && (grant == "client_credentials" ||
                               (grant == "authorization_code" && q.Get("code") == "the-code"));
          if (!ok) return testing::Response{.status = 401, .body = R"({"error": "invalid_client"})"};
          // The lengths fall on either side of the preview's limit: the first token has 40 bytes
          // and shows its ends, the second has 9 and shows none.
          std::string token = grant == "client_credentials" ? "tok_0123456789abcdefghijklmnopqrstuvwxyz" : "short-tok";
          return testing::Response{
              .headers = {{"Content-Type", "application/json"}},
              .body = R"({"access_token": ")" + token +
                      R"(", "token_type": "Bearer", "expires_in": 3600, "scope": "read", "refresh_token": "r1"})"};
        }) {}
  std::string URL(const std::string& path) const { return srv_.URL(path); }
  int tokenRequests = 0;

 private:
  // Declared after tokenRequests, which its handler changes: the counter exists before the server
  // starts and until after it has stopped.
  testing::TestServer srv_;
};

// Takes a token through its life with client credentials, from none to stored to cleared, then
// tries a refused request and finally the sign-in through the browser.
TEST(Network, OAuth2TokensOfTheOpenCollection) {
  OAuthServer auth;
  AppTest t;
  json cc = {{"grantType", "client_credentials"}, {"accessTokenUrl", auth.URL("/token")}, {"clientId", "app"},
             {"clientSecret", "pw"}, {"scope", "read"}};
  EXPECT_EQ(t.Err("OAuth2Status", {cc, "", "r.yaml"}), "no collection is open");
  t.Ok("OpenCollection", {t.Collection("c"), false});
  json none = t.Ok("OAuth2Status", {cc, "", "r.yaml"});
  EXPECT_EQ(none, json::parse(R"({"has": false, "valid": false, "expiresAt": "0001-01-01T00:00:00Z", "scope": "",
    "preview": "", "refreshable": false})"));

  json got = t.Ok("OAuth2GetToken", {cc, "", "r.yaml"});
  EXPECT_EQ(got["has"], true);
  EXPECT_EQ(got["valid"], true);
  // The first 8 of the 40 bytes are "tok_0123" and the last 6 are "uvwxyz".
  EXPECT_EQ(got["preview"], "tok_0123…uvwxyz");
  EXPECT_EQ(got["scope"], "read");
  EXPECT_EQ(got["refreshable"], true);
  // The status comes from the stored token and must equal the summary given when it was fetched.
  EXPECT_EQ(t.Ok("OAuth2Status", {cc, "", "r.yaml"}), got);
  t.Ok("OAuth2ClearToken", {cc, "", "r.yaml"});
  EXPECT_EQ(t.Ok("OAuth2Status", {cc, "", "r.yaml"}), none);

  // A refused request stores nothing.
  json wrong = cc;
  wrong["clientSecret"] = "nope";
  EXPECT_NE(t.Err("OAuth2GetToken", {wrong, "", "r.yaml"}), "");
  // Asked with the same wrong settings, so that the lookup uses the key under which the refused
  // token would have been stored.
  EXPECT_EQ(t.Ok("OAuth2Status", {wrong, "", "r.yaml"})["has"], false);

  // The authorization code: the browser stand-in follows the sign-in address to the
  // program's loopback redirect. A short token shows no part of itself.
  std::jthread browser;
  t.shell->Browser([&](const std::string& url) {
    // The callback runs inside OAuth2GetToken, which has yet to receive the redirect. Fetching the
    // address on another thread lets the callback return at once, and the address is copied
    // because the reference may not last that long.
    browser = std::jthread([url] {
      auto ctx = base::Context::Background();
      (void)netcfg::Client(ctx, url).Get(ctx, url);
    });
  });
  json code = {{"grantType", "authorization_code"}, {"authUrl", auth.URL("/authorize")},
               {"accessTokenUrl", auth.URL("/token")}, {"clientId", "app"}, {"clientSecret", "pw"}};
  json signedIn = t.Ok("OAuth2GetToken", {code, "", ""});
  browser.join();
  EXPECT_EQ(signedIn["preview"], "…");
  ASSERT_EQ(t.shell->URLs().size(), 1u);
  EXPECT_TRUE(t.shell->URLs()[0].starts_with(auth.URL("/authorize?"))) << t.shell->URLs()[0];
  EXPECT_EQ(t.Ok("OAuth2Status", {code, "", ""})["has"], true);
}

// The first token is 40 bytes long, with its first 8 and last 6 replaced so that they can be
// recognised and 26 bytes hidden between them. The next two stand on the limit: 17 bytes show
// their ends, 16 do not.
TEST(Network, TokenPreviews) {
  struct Case {
    std::string token, preview;
  } cases[] = {
      {std::string(40, 'a').replace(0, 8, "ABCDEFGH").replace(34, 6, "UVWXYZ"), "ABCDEFGH…UVWXYZ"},
      {"0123456789abcdefg", "01234567…bcdefg"},
      {"0123456789abcdef", "…"},
      {"0123456789", "…"},
  };
  for (const Case& c : cases) EXPECT_EQ(tokenInfo({.AccessToken = c.token}).Preview, c.preview) << c.token;
}

}  // namespace
}  // namespace corvane::desktop
