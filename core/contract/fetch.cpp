/*
 * Downloads one document over HTTP for the loader when its caller supplied no fetcher, and returns
 * the whole body as text.
 */
#include <chrono>

#include "core/contract/contract.h"
#include "core/i18n/i18n.h"
#include "core/netcfg/netcfg.h"
#include "core/netcfg/transport.h"

namespace corvane::contract {

// The platform's own client: the system proxy variables, none of the collection's settings.
base::Result<std::string> defaultFetch(const base::Context& parent, const std::string& url) {
  auto [ctx, cancel] = base::WithTimeout(parent, std::chrono::seconds(15));
  netcfg::HTTPClient client(std::make_shared<netcfg::Transport>(netcfg::TransportSettings{.Proxy = netcfg::SystemProxy()}));
  netcfg::Request req;
  req.URL = url;
  req.MaxBody = int64_t(kMaxFetchBytes);
  auto resp = client.Do(ctx, std::move(req));
  if (!resp) return base::Fail(resp.error());
  // Only 200 counts as success, so the text of an error page does not reach the parser; 204 and
  // 206 fail too.
  if (resp->Status != 200) return base::Fail(i18n::Errorf("HTTP %d при загрузке %s", resp->Status, url));
  return std::move(resp->Body);
}

}  // namespace corvane::contract
