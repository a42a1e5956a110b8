// Signing the finished request, and the Digest and NTLM handshakes through the sender's client.

#include "core/httpauth/flow.h"

#include "core/base/base64.h"
#include "core/base/text.h"
#include "core/base/url.h"
#include "core/httpauth/httpauth.h"
#include "core/runner/client.h"
#include "core/runner/runner.h"

namespace corvane::httpauth {
namespace {

struct flow final : runner::Flow {
  std::string kind, user, pass, domain, workstation, addTo;
  AWSParams aws;
  OAuth1Params oauth1;

  std::string Kind() const override { return kind; }
  base::Status Sign(runner::HTTPRequest& req) const override;
  base::Result<runner::Exchange> Do(const runner::Client& client,
                                    const runner::HTTPRequest& req) const override;

 private:
  base::Result<runner::Exchange> digest(const runner::Client& client,
                                        const runner::HTTPRequest& req) const;
  base::Result<runner::Exchange> ntlm(const runner::Client& client,
                                      const runner::HTTPRequest& req) const;
};

// The signers' view of a sender request; the Host header is signed as it goes out (without
// the scheme's default port).
base::Result<Request> view(const runner::HTTPRequest& r) {
  auto u = base::ParseURL(r.URL);
  if (!u) return base::Fail(u.error());
  Request v;
  v.Method = r.Method;
  v.Url = std::move(*u);
  v.Host = v.Url.HostHeader();
  for (auto& [n, val] : r.Header.Rows()) v.Header.push_back({n, val});
  return v;
}

void applyView(runner::HTTPRequest& r, const Request& v) {
  r.URL = v.Url.String();
  runner::Headers h;
  for (const auto& x : v.Header) h.Add(x.Name, x.Value);
  r.Header = std::move(h);
}

// scheme://host:port with the scheme's default port filled in.
std::string origin(std::string_view raw) {
  auto u = base::ParseURL(raw);
  if (!u) return {};
  std::string port = u->Port();
  if (port.empty()) port = (u->scheme == "https" || u->scheme == "wss") ? "443" : "80";
  return u->scheme + "://" + base::ToLower(u->Hostname()) + ":" + port;
}

std::vector<std::string> wwwAuthenticate(const netcfg::Response& r) {
  std::vector<std::string> out;
  for (const auto& [n, v] : r.Header) {
    if (base::EqualFold(n, "WWW-Authenticate")) out.push_back(v);
  }
  return out;
}

// Only a 401 from where the user sent the request is answered: after a redirect to another
// origin the credentials would go to a host the user never named.
bool answerable(const runner::Exchange& ex, const runner::HTTPRequest& built) {
  return ex.Response.Status == 401 && origin(ex.Last.URL) == origin(built.URL);
}

// The next leg: the request sent last, with the user's own cookies only, since the client
// adds the jar's again.
runner::HTTPRequest again(const runner::Exchange& ex, const runner::HTTPRequest& built) {
  runner::HTTPRequest next = ex.Last;
  if (built.Header.Has("Cookie")) {
    next.Header.Set("Cookie", built.Header.Get("Cookie"));
  } else {
    next.Header.Del("Cookie");
  }
  next.CredentialHeaders.insert("Authorization");
  return next;
}

}  // namespace

base::Status flow::Sign(runner::HTTPRequest& req) const {
  if (kind != "awsv4" && kind != "oauth1") return base::Ok();
  std::string body = req.Body.value_or(std::string());
  auto v = view(req);
  if (!v) return base::Fail(v.error());
  if (kind == "awsv4") {
    if (auto st = SignAWS(*v, body, std::chrono::system_clock::now(), aws); !st) return st;
    req.CredentialHeaders.insert("X-Amz-Security-Token");
  } else {
    if (auto st = SignOAuth1(*v, body, oauth1, addTo); !st) return st;
    if (addTo == "body") req.Body = std::move(body);
  }
  req.CredentialHeaders.insert("Authorization");
  applyView(req, *v);
  return base::Ok();
}

base::Result<runner::Exchange> flow::Do(const runner::Client& client,
                                        const runner::HTTPRequest& req) const {
  if (kind == "digest") return digest(client, req);
  if (kind == "ntlm") return ntlm(client, req);
  return client.Do(req);
}

base::Result<runner::Exchange> flow::digest(const runner::Client& client,
                                            const runner::HTTPRequest& req) const {
  auto ex = client.Do(req);
  if (!ex || !answerable(*ex, req)) return ex;
  auto ch = FindDigest(ParseChallenges(wwwAuthenticate(ex->Response)));
  if (!ch) return ex;
  runner::HTTPRequest next = again(*ex, req);
  auto u = base::ParseURL(next.URL);
  if (!u) return base::Fail(u.error());
  auto answer = DigestAuthorization(*ch, user, pass, next.Method, u->RequestURI(),
                                    next.Body.value_or(std::string()), "", 0);
  if (!answer) return base::Fail(answer.error());
  next.Header.Set("Authorization", *answer);
  return client.Do(next);
}

base::Result<runner::Exchange> flow::ntlm(const runner::Client& client,
                                          const runner::HTTPRequest& req) const {
  std::string scheme = "NTLM";
  const std::string negotiate = base::Base64Encode(NTLMNegotiate());
  runner::HTTPRequest first = req;
  first.Header.Set("Authorization", scheme + " " + negotiate);
  first.CredentialHeaders.insert("Authorization");
  auto ex = client.Do(first);
  for (bool firstPass = true;; firstPass = false) {
    if (!ex || !answerable(*ex, req)) return ex;
    bool sawNTLM = false, sawNegotiate = false;
    std::string token;
    for (const auto& c : ParseChallenges(wwwAuthenticate(ex->Response))) {
      std::string up = base::ToUpper(c.Scheme);
      sawNTLM |= up == "NTLM";
      sawNegotiate |= up == "NEGOTIATE";
      if (base::EqualFold(c.Scheme, scheme) && !c.Token.empty()) token = c.Token;
    }
    if (!token.empty()) {
      auto raw = base::Base64Decode(token);
      if (!raw) return ex;
      auto ch = ParseNTLMChallenge(*raw);
      if (!ch) return base::Fail(ch.error());
      runner::HTTPRequest next = again(*ex, req);
      next.Header.Set("Authorization",
                      scheme + " " +
                          base::Base64Encode(NTLMAuthenticate(*ch, user, pass, domain, workstation)));
      return client.Do(next);
    }
    if (!(firstPass && scheme == "NTLM" && !sawNTLM && sawNegotiate)) return ex;
    // The server offers only Negotiate: ask again under that name.
    runner::HTTPRequest next = again(*ex, req);
    next.Header.Set("Authorization", "Negotiate " + negotiate);
    scheme = "Negotiate";
    ex = client.Do(next);
  }
}

std::shared_ptr<const runner::Flow> NewFlow(const collection::Auth& auth, const vars::Scope& scope) {
  auto r = [&](const std::string& s) { return scope.Resolve(s); };
  auto rt = [&](const std::string& s) { return std::string(base::TrimSpace(scope.Resolve(s))); };
  auto f = std::make_shared<flow>();
  f->kind = auth.Type;
  if (auth.Type == "awsv4" && auth.AWSV4) {
    const auto& a = *auth.AWSV4;
    f->aws = {rt(a.AccessKey), rt(a.SecretKey), rt(a.SessionToken), rt(a.Region), rt(a.Service),
              false};
  } else if (auth.Type == "digest" && auth.Digest) {
    f->user = r(auth.Digest->Username);
    f->pass = r(auth.Digest->Password);
  } else if (auth.Type == "oauth1" && auth.OAuth1) {
    const auto& o = *auth.OAuth1;
    f->oauth1.ConsumerKey = r(o.ConsumerKey);
    f->oauth1.ConsumerSecret = r(o.ConsumerSecret);
    f->oauth1.Token = r(o.Token);
    f->oauth1.TokenSecret = r(o.TokenSecret);
    f->oauth1.SignatureMethod = r(o.SignatureMethod);
    f->oauth1.Realm = r(o.Realm);
    f->oauth1.Version = "1.0";
    f->addTo = o.AddTo;
  } else if (auth.Type == "ntlm" && auth.NTLM) {
    const auto& n = *auth.NTLM;
    f->user = r(n.Username);
    f->pass = r(n.Password);
    f->domain = r(n.Domain);
    f->workstation = r(n.Workstation);
  } else {
    return nullptr;
  }
  return f;
}

void InstallFlows() { runner::SetFlowMaker(NewFlow); }

}  // namespace corvane::httpauth
