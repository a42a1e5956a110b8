#pragma once
// A saved request as it would be sent, without scripts and without sending: for snippets,
// stream sessions, gRPC targets and the GraphQL schema fetch.

#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/runner/runner.h"

namespace corvane::workspace {

struct Prepared {
  runner::HTTPRequest Req{};  // built, with its auth flow attached; can still be sent or signed
  std::string Body{};         // the whole body that Req would send, empty without one
};

// The snippet note label of a per-send auth flow kind; empty for other kinds.
std::string authNote(std::string_view kind);

// The whole body of a built request; the request keeps it, so it can be sent afterwards.
base::Result<std::string> readAll(const runner::HTTPRequest& req);

}  // namespace corvane::workspace
