#pragma once
// The one GET that URL makes, kept apart so that it can move onto another client alone.

#include <cstdint>
#include <string>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/netcfg/transport.h"

namespace corvane::importer {

struct DownloadRequest {
  std::string URL;
  netcfg::HeaderList Header;
  // The header the user named: it goes only to the host of URL, not on after a redirect.
  std::string UserHeader;
  int64_t MaxBody = 0;
};

// Sends the request with the client of the context's network settings, following redirects;
// a failure is "download: <cause>". The body is cut at MaxBody without a message.
base::Result<netcfg::Response> download(const base::Context& ctx, const DownloadRequest& req);

}  // namespace corvane::importer
