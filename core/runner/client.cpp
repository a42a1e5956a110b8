#include "core/runner/client.h"

namespace corvane::runner {
namespace {

// The rows' values move: the exchange they come from is done with them.
Headers headersOf(netcfg::HeaderList& rows) {
  Headers h;
  for (auto& [k, v] : rows) h.Add(k, std::move(v));
  return h;
}

}  // namespace

base::Result<Exchange> Client::Do(const HTTPRequest& req) const {
  netcfg::Request wire;
  wire.Method = req.Method;
  wire.URL = req.URL;
  wire.Header = req.Header.Rows();
  if (req.Body) wire.Body = *req.Body;
  if (parsed_ && parsed_->first == req.URL) wire.Parsed = parsed_->second;
  auto send = [&](const netcfg::HTTPClient& http) { return http.Send(req.Ctx, std::move(wire)); };
  std::optional<netcfg::HTTPClient> withCreds;
  if (!req.CredentialHeaders.empty()) {
    withCreds = http_;
    withCreds->Options().CredentialHeaders.insert(req.CredentialHeaders.begin(), req.CredentialHeaders.end());
  }
  auto ex = send(withCreds ? *withCreds : http_);
  if (!ex) return base::Fail(ex.error());
  Exchange out;
  out.Response = std::move(ex->Response);
  // The request as given, with what the last hop changed (field by field: its header set is
  // rebuilt from the hop's rows anyway).
  out.Last.Ctx = req.Ctx;
  out.Last.Method = std::move(ex->Last.Method);
  out.Last.URL = std::move(ex->Last.URL);
  out.Last.Header = headersOf(ex->Last.Header);
  // The body as the last hop sent it: a 301, 302 or 303 hop dropped it.
  if (req.Body && (req.Body->empty() || !ex->Last.Body.empty())) out.Last.Body = std::move(ex->Last.Body);
  out.Last.CredentialHeaders = req.CredentialHeaders;
  out.LastURL = std::move(ex->LastURL);
  out.Sent = headersOf(ex->Sent);
  out.BodyError = std::move(ex->BodyError);
  return out;
}

}  // namespace corvane::runner
