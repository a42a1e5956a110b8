// The deferred flows of the sender: the maker Build asks, and what the flows share. Each
// scheme's flow lives beside its signer.

#include "core/httpauth/flow.h"

#include <mutex>

#include "core/base/text.h"
#include "core/base/url.h"
#include "core/httpauth/flowparts.h"
#include "core/runner/runner.h"

namespace corvane::httpauth {
namespace flows {

// Turns an auth block into a sender flow and holds the steps those flows share. NewFlow, handed to
// the runner by InstallFlows, resolves variables in the settings and picks the maker by type. View
// gives the signers their form of a request and Apply writes the signed URL and headers back,
// while Answerable decides whether a 401 gets a reply and Again prepares that reply.
base::Result<Request> View(const runner::HTTPRequest& r) {
  auto u = base::ParseURL(r.URL);
  if (!u) return base::Fail(u.error());
  Request v;
  v.Method = r.Method;
  v.Url = std::move(*u);
  // Signed as it goes out: without the scheme's default port.
  v.Host = v.Url.HostHeader();
  for (auto& [n, val] : r.Header.Rows()) v.Header.push_back({n, val});
  return v;
}

void Apply(runner::HTTPRequest& r, const Request& v) {
  r.URL = v.Url.String();
  // The rows are rebuilt from the view, so a header the signer dropped disappears here too; method
  // and body stay untouched.
  runner::Headers h;
  for (const auto& x : v.Header) h.Add(x.Name, x.Value);
  r.Header = std::move(h);
}

namespace {

// scheme://host:port with the scheme's default port filled in.
std::string origin(const base::URL& u) {
  std::string port = u.Port();
  if (port.empty()) port = (u.scheme == "https" || u.scheme == "wss") ? "443" : "80";
  return u.scheme + "://" + base::ToLower(u.Hostname()) + ":" + port;
}

}  // namespace

std::vector<std::string> WWWAuthenticate(const netcfg::Response& r) { return r.Header.Values("WWW-Authenticate"); }

bool Answerable(const runner::Exchange& ex, const runner::HTTPRequest& built) {
  if (ex.Response.Status != 401) return false;
  auto first = base::ParseURL(built.URL);
  return first && origin(ex.LastURL) == origin(*first);
}

runner::HTTPRequest Again(const runner::Exchange& ex, const runner::HTTPRequest& built) {
  // Starts from the request sent last, not the built one, so after a redirect the answer goes to
  // the redirect target.
  runner::HTTPRequest next = ex.Last;
  if (built.Header.Has("Cookie")) {
    next.Header.Set("Cookie", built.Header.Get("Cookie"));
  } else {
    next.Header.Del("Cookie");
  }
  next.CredentialHeaders.insert("Authorization");
  return next;
}

}  // namespace flows

std::shared_ptr<const runner::Flow> NewFlow(const collection::Auth& auth, const vars::Scope& scope) {
  auto r = [&](const std::string& s) { return scope.Resolve(s); };
  // Stray spaces around pasted AWS settings are trimmed; the other schemes use r, since a space
  // may belong to a password.
  auto rt = [&](const std::string& s) { return std::string(base::TrimSpace(scope.Resolve(s))); };
  if (auth.Type == "awsv4" && auth.AWSV4) {
    const auto& a = *auth.AWSV4;
    return flows::AWS({rt(a.AccessKey), rt(a.SecretKey), rt(a.SessionToken), rt(a.Region), rt(a.Service), false});
  }
  if (auth.Type == "digest" && auth.Digest) return flows::Digest(r(auth.Digest->Username), r(auth.Digest->Password));
  if (auth.Type == "oauth1" && auth.OAuth1) {
    const auto& o = *auth.OAuth1;
    OAuth1Params p;
    p.ConsumerKey = r(o.ConsumerKey);
    p.ConsumerSecret = r(o.ConsumerSecret);
    p.Token = r(o.Token);
    p.TokenSecret = r(o.TokenSecret);
    p.SignatureMethod = r(o.SignatureMethod);
    p.Realm = r(o.Realm);
    p.Version = "1.0";
    return flows::OAuth1(std::move(p), o.AddTo);
  }
  if (auth.Type == "ntlm" && auth.NTLM) {
    const auto& n = *auth.NTLM;
    return flows::NTLM(r(n.Username), r(n.Password), r(n.Domain), r(n.Workstation));
  }
  return nullptr;
}

void InstallFlows() {
  static std::once_flag once;
  // Repeated calls, such as one per test, set the maker once.
  std::call_once(once, [] { runner::SetFlowMaker(NewFlow); });
}

}  // namespace corvane::httpauth
