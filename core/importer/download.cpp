#include "core/importer/download.h"

#include <memory>
#include <utility>

#include "core/base/text.h"
#include "core/base/url.h"
#include "core/i18n/i18n.h"
#include "core/netcfg/netcfg.h"

namespace corvane::importer {
namespace {

// Drops the user's header and the credential headers from every hop that leaves the first
// host: the client keeps credentials for subdomains, and a header the user typed may be a
// credential of another name.
class FirstHostOnly : public netcfg::RoundTripper {
 public:
  FirstHostOnly(std::shared_ptr<netcfg::RoundTripper> inner, std::string host, std::string header)
      : inner_(std::move(inner)), host_(std::move(host)), header_(std::move(header)) {}

  base::Result<netcfg::Response> RoundTrip(const base::Context& ctx, const netcfg::Request& req) override {
    auto u = base::ParseURL(req.URL);
    if (u && base::EqualFold(u->Hostname(), host_)) return inner_->RoundTrip(ctx, req);
    netcfg::Request hop = req;
    std::erase_if(hop.Header, [&](const auto& h) {
      return (!header_.empty() && base::EqualFold(h.first, header_)) || base::EqualFold(h.first, "Authorization") ||
             base::EqualFold(h.first, "Proxy-Authorization") || base::EqualFold(h.first, "Cookie");
    });
    return inner_->RoundTrip(ctx, hop);
  }

 private:
  std::shared_ptr<netcfg::RoundTripper> inner_;
  std::string host_, header_;
};

}  // namespace

base::Result<netcfg::Response> download(const base::Context& ctx, const DownloadRequest& req) {
  auto u = base::ParseURL(req.URL);
  if (!u) return base::Fail(u.error());
  netcfg::HTTPClient base = netcfg::Client(ctx, req.URL);
  netcfg::HTTPClient client(std::make_shared<FirstHostOnly>(base.Transport(), u->Hostname(), req.UserHeader));
  netcfg::Request r{.Method = "GET", .URL = req.URL, .Header = req.Header, .MaxBody = req.MaxBody};
  auto resp = client.Do(ctx, std::move(r));
  if (!resp) return base::Fail(i18n::Errorf("загрузка: %w", resp.error()));
  return resp;
}

}  // namespace corvane::importer
