// The auth flows against loopback servers that check each answer themselves.

#include "core/httpauth/flow.h"

#include <gtest/gtest.h>

#include <ctime>

#include "core/base/base64.h"
#include "core/base/hash.h"
#include "core/base/text.h"
#include "core/base/url.h"
#include "core/httpauth/httpauth.h"
#include "core/httpauth/internal.h"
#include "core/i18n/i18n.h"
#include "core/runner/runner.h"
#include "testing/authpeers.h"
#include "testing/proxy.h"
#include "testing/server.h"

// The records are plain aggregates: designated initialisers leave the other fields empty.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace corvane::httpauth {
namespace {

using testing::TestServer;
using testing::digestServer;
using testing::NTLMServer;

// Drives whole requests through Build and Send against local servers that verify the credentials,
// then inspects both the final response and the requests the server recorded. The fixture installs
// the flows and supplies the variables and context; send is the common path from an auth block to
// a response. Request counts matter as much as statuses, because they show whether a challenge was
// answered, left alone or retried. The AWS tests recompute the signature from what arrived, using
// the signer itself.
class Flows : public ::testing::Test {
 protected:
  // Error texts are compared in English, so the language is set before the test body runs;
  // TearDown switches it to Russian.
  void SetUp() override {
    i18n::SetLanguage("en");
    InstallFlows();
  }
  void TearDown() override { i18n::SetLanguage("ru"); }

  runner::Response send(std::string method, std::string url, const collection::Auth& auth,
                        std::optional<collection::Body> body = std::nullopt,
                        runner::Options opts = {}) {
    collection::Request r;
    r.Type = "http";
    r.Method = std::move(method);
    r.URL = std::move(url);
    r.Body = std::move(body);
    auto built = runner::Build(ctx, r, &auth, scope);
    EXPECT_TRUE(built) << (built ? "" : built.error().message());
    // A failed build is recorded as a test failure, and the empty response keeps the test from
    // dereferencing a missing request.
    if (!built) return {};
    return runner::Send(ctx, *built, opts);
  }

  // Must be declared before scope, which holds a pointer to it: members are built in order and
  // destroyed in reverse.
  vars::Map values{{"user", "Mufasa"}, {"pw", "Circle of Life"}};
  vars::Scope scope{&values};
  base::Context ctx{};
};

collection::Auth digestAuth(std::string user, std::string pass) {
  return {.Type = "digest", .Digest = collection::DigestAuth{user, pass}};
}

TEST_F(Flows, DigestAnswersOnceAndStops) {
  TestServer srv([](const testing::Request& r) { return digestServer(r, "Circle of Life"); });
  // The placeholders go through scope, so a 200 also proves that user name and password were
  // resolved before the digest was computed.
  auto res = send("POST", srv.URL("/dir/index.html?a=1"), digestAuth("{{user}}", "{{pw}}"),
                  collection::Body{.Type = "text", .Text = "payload"});
  EXPECT_EQ(res.Error, "");
  EXPECT_EQ(res.Status, 200);
  EXPECT_EQ(res.Body, "welcome payload");
  auto reqs = srv.Requests();
  // The first request draws the 401 and the second carries the answer.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].body, "payload");  // the body goes out again

  // Dot segments go out as built, so the answer's uri names the path the server saw.
  srv.Clear();
  res = send("GET", srv.URL("/a/./b/../c"), digestAuth("Mufasa", "Circle of Life"));
  EXPECT_EQ(res.Status, 200);
  EXPECT_EQ(srv.Requests().back().target, "/a/./b/../c");

  // A wrong password: the second 401 is the result, no third try.
  srv.Clear();
  res = send("GET", srv.URL("/x"), digestAuth("Mufasa", "wrong"));
  EXPECT_EQ(res.Status, 401);
  EXPECT_EQ(res.Body, "denied");
  EXPECT_EQ(srv.Requests().size(), 2u);
}

TEST_F(Flows, LargeChallengeBodyStillAnswered) {
  TestServer srv([](const testing::Request& r) {
    auto res = digestServer(r, "pw");
    // 3 << 20 is 3,145,728 bytes, so the challenge comes with a 3 MiB body that must not keep the
    // flow from sending its answer.
    if (res.status == 401) res.body.assign(3 << 20, 'x');
    return res;
  });
  auto res = send("GET", srv.URL("/big"), digestAuth("u", "pw"));
  EXPECT_EQ(res.Status, 200);
  EXPECT_EQ(srv.Requests().size(), 2u);
}

TEST_F(Flows, DigestWithoutAChallengeOrBlock) {
  TestServer basic([](const testing::Request&) {
    return testing::Response{.status = 401,
                             .headers = {{"WWW-Authenticate", "Basic realm=\"x\""}},
                             .body = "basic only"};
  });
  auto res = send("GET", basic.URL("/"), digestAuth("u", "p"));
  EXPECT_EQ(res.Status, 401);
  EXPECT_EQ(res.Body, "basic only");
  // With no Digest challenge among the values there is nothing to answer, so the 401 and its body
  // come back after a single request.
  EXPECT_EQ(basic.Requests().size(), 1u);

  // A digest type without its settings sends plainly.
  EXPECT_EQ(NewFlow(collection::Auth{.Type = "digest"}, scope), nullptr);
  // NewFlow has no branch for this type and falls through to null.
  EXPECT_EQ(NewFlow(collection::Auth{.Type = "basic"}, scope), nullptr);
}

TEST_F(Flows, DigestAfterRedirects) {
  TestServer target([](const testing::Request& r) { return digestServer(r, "Circle of Life"); });
  TestServer srv([&](const testing::Request& r) {
    // The Location is relative, so the redirect stays on this server, where /dir then asks for
    // digest credentials.
    if (r.path == "/same") return testing::Response{.status = 302, .headers = {{"Location", "/dir"}}};
    if (r.path == "/away") {
      return testing::Response{.status = 302, .headers = {{"Location", target.URL("/dir")}}};
    }
    return digestServer(r, "Circle of Life");
  });
  runner::Options follow{.FollowRedirects = true};
  // On the same origin the challenge is answered at the redirect target.
  auto res = send("GET", srv.URL("/same"), digestAuth("Mufasa", "Circle of Life"), {}, follow);
  EXPECT_EQ(res.Status, 200);
  auto reqs = srv.Requests();
  // The three are /same, /dir without credentials, and /dir again with the answer.
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[2].path, "/dir");
  EXPECT_TRUE(reqs[2].Has("Authorization"));

  // Another origin's challenge is not answered: its 401 is the result.
  res = send("GET", srv.URL("/away"), digestAuth("Mufasa", "Circle of Life"), {}, follow);
  EXPECT_EQ(res.Status, 401);
  // Both servers are on the loopback address but differ in port, which is enough for Answerable to
  // see two origins. The target therefore gets one request and no credentials.
  ASSERT_EQ(target.Requests().size(), 1u);
  EXPECT_FALSE(target.Requests()[0].Has("Authorization"));
}

collection::Auth ntlmAuth(std::string user, std::string pass) {
  return {.Type = "ntlm", .NTLM = collection::NTLMAuth{user, pass, "", "WS"}};
}

TEST_F(Flows, NTLMHandshakeOnOneConnection) {
  NTLMServer ntlm;
  TestServer srv([&](const testing::Request& r) { return ntlm.handle(r); });
  auto res = send("POST", srv.URL("/"), ntlmAuth("DOMAIN\\user", "SecREt01"),
                  collection::Body{.Type = "text", .Text = "b"});
  EXPECT_EQ(res.Error, "");
  EXPECT_EQ(res.Status, 200);
  EXPECT_EQ(res.Body, "hello DOMAIN\\user");
  auto reqs = srv.Requests();
  // There is no anonymous first try: the negotiate message already travels on the first request,
  // so the handshake takes two requests rather than three.
  ASSERT_EQ(reqs.size(), 2u);
  // NTLM authenticates a connection, not a single request, so the final message has to arrive on
  // the one that issued the challenge.
  EXPECT_EQ(reqs[0].connection, reqs[1].connection);
  EXPECT_EQ(reqs[1].body, "b");
  EXPECT_TRUE(reqs[0].Header("Authorization").starts_with("NTLM TlRMTVNTUAAB"));

  // A wrong password: the server's second 401 is the result.
  srv.Clear();
  res = send("GET", srv.URL("/"), ntlmAuth("DOMAIN\\user", "bad"));
  EXPECT_EQ(res.Status, 401);
  // The count starts again after Clear: one negotiate and one rejected answer, with no further
  // attempt.
  EXPECT_EQ(srv.Requests().size(), 2u);
}

TEST_F(Flows, NTLMFallsBackToNegotiate) {
  NTLMServer ntlm;
  ntlm.negotiateOnly = true;
  TestServer srv([&](const testing::Request& r) { return ntlm.handle(r); });
  auto res = send("GET", srv.URL("/"), ntlmAuth("DOMAIN\\user", "SecREt01"));
  EXPECT_EQ(res.Status, 200);
  auto reqs = srv.Requests();
  // One request is spent on the NTLM scheme the server does not take, then two on the handshake
  // under Negotiate.
  ASSERT_EQ(reqs.size(), 3u);
  std::vector<std::string> schemes;
  // Nine characters hold all of "Negotiate" and, for the other scheme, "NTLM " plus the first four
  // of its token.
  for (const auto& r : reqs) schemes.push_back(r.Header("Authorization").substr(0, 9));
  EXPECT_EQ(schemes, (std::vector<std::string>{"NTLM TlRM", "Negotiate", "Negotiate"}));
  // Just the last two requests form the handshake, so the connection of the refused first try is
  // not compared.
  EXPECT_EQ(reqs[1].connection, reqs[2].connection);
}

TEST_F(Flows, NTLMWithoutAUsableToken) {
  // NTLM offered but no token after the negotiate: one request, its 401 is the result.
  TestServer bare([](const testing::Request&) {
    return testing::Response{.status = 401, .headers = {{"WWW-Authenticate", "NTLM"}}, .body = "no"};
  });
  auto res = send("GET", bare.URL("/"), ntlmAuth("u", "p"));
  EXPECT_EQ(res.Status, 401);
  EXPECT_EQ(res.Body, "no");
  EXPECT_EQ(bare.Requests().size(), 1u);

  // A token that is not base64 leaves the 401; one that is no challenge ends with an error.
  NTLMServer ntlm;
  TestServer srv([&](const testing::Request& r) { return ntlm.handle(r); });
  ntlm.firstChallengeToken = "!!notbase64";
  res = send("GET", srv.URL("/"), ntlmAuth("u", "p"));
  EXPECT_EQ(res.Status, 401);
  // The undecodable token is treated like a missing one, so no second message is sent.
  EXPECT_EQ(srv.Requests().size(), 1u);
  srv.Clear();
  // This one decodes cleanly and fails later, when the bytes are read as a CHALLENGE message,
  // hence an error instead of a plain 401.
  ntlm.firstChallengeToken = base::Base64Encode("not a challenge message at all, no");
  res = send("GET", srv.URL("/"), ntlmAuth("u", "p"));
  EXPECT_EQ(res.Error, "NTLM: invalid server response (challenge)");
  EXPECT_EQ(srv.Requests().size(), 1u);
}

std::chrono::system_clock::time_point amzTime(const std::string& stamp) {
  std::tm tm{};
  strptime(stamp.c_str(), "%Y%m%dT%H%M%SZ", &tm);
  // timegm takes the fields as UTC, matching the Z in the stamp; mktime would shift them by the
  // machine's time zone and change the signature.
  return std::chrono::system_clock::from_time_t(timegm(&tm));
}

TEST_F(Flows, AWSSignatureMatchesWhatWasSent) {
  // These are the clean values the flow should arrive at from the padded settings below; the last
  // field keeps the payload hash header on.
  AWSParams params{"AKID", "SECRET", "TOKEN", "eu-west-1", "execute-api", false};
  std::string verdict;
  TestServer srv([&](const testing::Request& r) {
    // Re-sign the request as it arrived, over the headers it names as signed, and compare.
    std::string authz = r.Header("Authorization");
    // 14 is the length of "SignedHeaders=", so from points at the first header name and the list
    // runs up to the next comma.
    auto from = authz.find("SignedHeaders=") + 14;
    // The added semicolons allow whole-name matches: ";host;" is found in ";host;x-amz-date;",
    // while a mere part of a name is not.
    std::string names = ";" + authz.substr(from, authz.find(',', from) - from) + ";";
    Request got;
    got.Method = r.method;
    got.Url.scheme = "http";
    got.Url.host = r.Header("Host");
    // The URL record holds a decoded path, so /a%20b/ becomes "/a b/" before signing. A path that
    // cannot be decoded becomes "?", which spoils the match instead of hiding the problem.
    got.Url.path = base::PathUnescape(r.path).value_or("?");
    got.Url.rawQuery = r.query;
    got.Host = r.Header("Host");
    for (const auto& [n, v] : r.headers) {
      // Headers outside the signed list stay out, since those the client adds after signing would
      // otherwise enter the recomputed signature.
      if (names.find(";" + base::ToLower(n) + ";") != std::string::npos) got.Header.push_back({n, v});
    }
    Request resigned = got;
    // The time comes from the request's own X-Amz-Date, because the current clock could already be
    // a second further on and give another signature.
    auto st = SignAWS(resigned, r.body, amzTime(r.Header("X-Amz-Date")), params);
    // The first failing check names the verdict: signer error, then signature, then payload hash.
    // The hash is compared separately so that a body changed after signing is reported.
    verdict = !st ? st.error().message()
              : *findHeader(resigned.Header, "Authorization") != r.Header("Authorization")
                  ? "signature differs"
              : r.Header("X-Amz-Content-Sha256") !=
                      base::DigestHex(base::HashAlg::SHA256, r.body)
                  ? "payload hash differs"
                  : "ok";
    return testing::Response{.body = verdict};
  });
  collection::Auth auth{.Type = "awsv4",
                        .AWSV4 = collection::AWSV4Auth{" AKID ", "SECRET ", " TOKEN", "eu-west-1",
                                                       " execute-api "}};
  auto res = send("POST", srv.URL("/a b/?b=2&a+b=1&flag"), auth,
                  collection::Body{.Type = "json", .JSON = "{\"k\":1}"});
  EXPECT_EQ(res.Error, "");
  EXPECT_EQ(verdict, "ok");
  auto got = srv.Requests().at(0);
  // The '+' in a name means a space and goes out as %20, while the order of the parameters and the
  // bare flag without '=' are kept.
  EXPECT_EQ(got.query, "b=2&a%20b=1&flag");
  std::string authz = got.Header("Authorization");
  EXPECT_TRUE(authz.starts_with("AWS4-HMAC-SHA256 Credential=AKID/")) << authz;
  EXPECT_NE(authz.find("/eu-west-1/execute-api/aws4_request, SignedHeaders=content-type;host;"
                       "x-amz-content-sha256;x-amz-date;x-amz-security-token, Signature="),
            std::string::npos)
      << authz;
  EXPECT_EQ(got.Header("X-Amz-Security-Token"), "TOKEN");

  // Missing keys end the send with the signer's message, before anything goes out.
  srv.Clear();
  res = send("GET", srv.URL("/"), collection::Auth{.Type = "awsv4", .AWSV4 = collection::AWSV4Auth{}});
  EXPECT_EQ(res.Error, "AWS Signature V4: Access Key and Secret Key are not set");
  // Signing happens before the first connection, so its failure leaves the server without any
  // request.
  EXPECT_TRUE(srv.Requests().empty());
}

TEST_F(Flows, AWSSignsTheHostHeaderSent) {
  // http://host:80 goes out as "Host: host"; the proxy records the head without dialling.
  testing::ConnectProxy proxy({.rejectStatus = 403, .rejectReason = "Forbidden"});
  auto cfg = std::make_shared<netcfg::Config>();
  cfg->ProxyMode = "manual";
  cfg->ProxyURL = proxy.URL();
  collection::Auth auth{.Type = "awsv4", .AWSV4 = collection::AWSV4Auth{"AKID", "SECRET", "", "r", "s"}};
  // The expected Host texts are aws.test, aws.test and aws.test:8080: a port is dropped when it is
  // the default of its scheme.
  for (std::string url : {"http://aws.test:80/x", "https://aws.test:443/x", "http://aws.test:8080/x"}) {
    SCOPED_TRACE(url);
    auto u = base::ParseURL(url);
    ASSERT_TRUE(u);
    // The https case is refused by the proxy at CONNECT; sign it directly instead.
    std::string host = u->HostHeader(), authz, stamp;
    if (u->scheme == "http") {
      auto res = send("GET", url, auth, {}, {.Net = cfg});
      EXPECT_EQ(res.Status, 403);
      std::string head = proxy.Heads().back();
      auto field = [&](std::string name) {
        auto at = head.find("\r\n" + name + ": ");
        if (at == std::string::npos) return std::string();
        // Skips the leading line break, the name, the colon and the space: for Host that is 4 + 4
        // = 8 characters.
        at += name.size() + 4;
        return head.substr(at, head.find("\r\n", at) - at);
      };
      EXPECT_EQ(field("Host"), host);
      authz = field("Authorization");
      stamp = field("X-Amz-Date");
    } else {
      collection::Request r{.Type = "http", .Method = "GET", .URL = url};
      auto built = runner::Build(ctx, r, &auth, scope);
      ASSERT_TRUE(built);
      // Sign changes the built request in place, so the signature and its time stamp can be read
      // from the headers afterwards.
      ASSERT_TRUE(runner::FlowOf(*built)->Sign(*built));
      authz = built->Header.Get("Authorization");
      stamp = built->Header.Get("X-Amz-Date");
    }
    Request want;
    want.Method = "GET";
    want.Url = *u;
    // The parsed URL may still carry the default port, so the reference request uses the text that
    // goes out as Host.
    want.Url.host = host;
    want.Host = host;
    ASSERT_TRUE(SignAWS(want, "", amzTime(stamp), {"AKID", "SECRET", "", "r", "s", false}));
    EXPECT_EQ(*findHeader(want.Header, "Authorization"), authz);
  }
}

TEST_F(Flows, SignatureHeadersStayWithTheirHost) {
  TestServer other;  // another host name: "localhost" against 127.0.0.1
  TestServer srv([&](const testing::Request&) {
    return testing::Response{.status = 302, .headers = {{"Location", other.LocalhostURL("/next")}}};
  });
  collection::Auth auth{.Type = "awsv4",
                        .AWSV4 = collection::AWSV4Auth{"AK", "SK", "TOKEN", "r", "s"}};
  auto res = send("GET", srv.URL("/"), auth, {}, {.FollowRedirects = true});
  EXPECT_EQ(res.Status, 200);
  auto got = other.Requests().at(0);
  EXPECT_FALSE(got.Has("Authorization"));
  // Removing Authorization alone would not do: the session token is a credential as well and must
  // not follow the redirect to another host name.
  EXPECT_FALSE(got.Has("X-Amz-Security-Token"));
}

TEST_F(Flows, OAuth1Placement) {
  TestServer srv;
  auto auth = [](std::string addTo) {
    // PLAINTEXT makes the signature predictable, so the test can compare it as text despite the
    // fresh nonce.
    return collection::Auth{
        .Type = "oauth1",
        .OAuth1 = collection::OAuth1Auth{"ck", "cs", "", "", "PLAINTEXT", "", addTo}};
  };
  collection::Body form{.Type = "form", .Form = {{"a", "1"}}};
  auto res = send("POST", srv.URL("/f"), auth("body"), form);
  EXPECT_EQ(res.Error, "");
  auto got = srv.Requests().at(0);
  EXPECT_TRUE(got.body.starts_with("a=1&oauth_consumer_key=ck&oauth_nonce=")) << got.body;
  // The PLAINTEXT signature is the consumer secret, '&' and the token secret; with "cs" and an
  // empty token secret that is "cs&", escaped as cs%26.
  EXPECT_NE(got.body.find("&oauth_version=1.0&oauth_signature=cs%26"), std::string::npos);
  // Signing lengthens the form body, so a length taken before it would be too short.
  EXPECT_EQ(got.Header("Content-Length"), std::to_string(got.body.size()));
  EXPECT_FALSE(got.Has("Authorization"));

  srv.Clear();
  res = send("GET", srv.URL("/q"), auth("query"));
  got = srv.Requests().at(0);
  EXPECT_TRUE(got.query.starts_with("oauth_consumer_key=ck&")) << got.query;

  srv.Clear();
  // An unknown placement is not an error; it falls back to the Authorization header.
  res = send("GET", srv.URL("/h"), auth("elsewhere"));
  EXPECT_TRUE(srv.Requests().at(0).Header("Authorization").starts_with("OAuth oauth_consumer_key="));

  srv.Clear();
  // Parameters cannot be appended to JSON, so the signer refuses and nothing is sent.
  res = send("POST", srv.URL("/j"), auth("body"), collection::Body{.Type = "json", .JSON = "{}"});
  EXPECT_EQ(res.Error, "OAuth 1.0: parameters can go into the body only for a form-urlencoded body");
  EXPECT_TRUE(srv.Requests().empty());
}

}  // namespace
}  // namespace corvane::httpauth
