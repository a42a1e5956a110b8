#pragma once
// Building HTTP and GraphQL requests from collection records, and sending them.
//
// The caller puts the files permission (WithFiles), the network settings and the cookie jar
// into the context, calls Build with the effective auth block and the scope, then Send. A
// send never fails as a call: a failed exchange is a Response with Error set.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/collection/collection.h"
#include "core/cookies/cookies.h"
#include "core/netcfg/netcfg.h"
#include "core/runner/client.h"
#include "core/runner/files.h"
#include "core/runner/request.h"
#include "core/runner/response.h"
#include "core/vars/vars.h"

namespace corvane::runner {

inline constexpr std::string_view kVersion = "0.12.0";

// The default User-Agent; "Corvane" until start-up sets it, only read afterwards.
std::string UserAgent();
void SetUserAgent(std::string ua);
// The defaults of the desktop and the command-line program.
std::string DesktopUserAgent();
std::string CLIUserAgent();

// Makes the deferred auth flow of an effective auth block (null for none). The
// authentication package installs it at start-up; builds on other threads may read it at
// any time (null removes it).
using FlowMaker = std::function<std::shared_ptr<const Flow>(const collection::Auth&, const vars::Scope&)>;
void SetFlowMaker(FlowMaker maker);
namespace internal {
std::shared_ptr<const FlowMaker> InstalledFlowMaker();
}  // namespace internal

// A ready request: method, address with its query, headers, body and content type, the
// static authentication, and the deferred flow when the auth block asks for one.
base::Result<HTTPRequest> Build(const base::Context& ctx, const collection::Request& req,
                                const collection::Auth* auth, const vars::Scope& scope);

class Pool;

struct Options {
  std::chrono::nanoseconds Timeout{0};  // zero: 30 seconds
  bool FollowRedirects = false;
  bool InsecureTLS = false;
  int64_t MaxBodyBytes = 0;  // zero: 20 MiB
  std::shared_ptr<const netcfg::Config> Net{};
  std::shared_ptr<cookies::Jar> Jar{};
  std::shared_ptr<runner::Pool> Pool{};
};

// Transports shared by the sends of one load run, one per host and TLS-checking switch.
class Pool {
 public:
  explicit Pool(int maxConns = 0) : MaxConns(maxConns) {}
  int MaxConns = 0;
  base::Result<std::shared_ptr<netcfg::Transport>> transport(const netcfg::Config& cfg, std::string_view host);
  // Closes the idle connections of every transport and forgets them.
  void Close();

 private:
  std::mutex mu_;
  std::map<std::pair<std::string, bool>, std::shared_ptr<netcfg::Transport>> transports_;
};

Response Send(const base::Context& ctx, HTTPRequest req, const Options& opts);

}  // namespace corvane::runner
