// gRPC requests: the call target of a saved request and one complete call presented as the
// response record HTTP sends produce, with the status code mapped to an HTTP-like status.

#include <chrono>
#include <map>

#include "core/base/text.h"
#include "core/i18n/i18n.h"
#include "core/netcfg/netcfg.h"
#include "core/workspace/workspace.h"

namespace corvane::workspace {
namespace {

// Only lets the request builder accept the copy and compute its headers; never dialled.
constexpr std::string_view kPlaceholderURL = "http://grpc-target.invalid/";
// Applies when the options hold a zero or negative timeout.
constexpr std::chrono::seconds kDefaultCallTimeout{30};

// The transparent comparator lets a string_view be looked up without building a string. Several
// codes share a status, such as ABORTED and ALREADY_EXISTS with 409, so the mapping can't be
// reversed.
const std::map<std::string, int, std::less<>> grpcHTTPStatus = {
    {"OK", 200},
    {"CANCELED", 499},
    {"UNKNOWN", 500},
    {"INVALID_ARGUMENT", 400},
    {"DEADLINE_EXCEEDED", 504},
    {"NOT_FOUND", 404},
    {"ALREADY_EXISTS", 409},
    {"PERMISSION_DENIED", 403},
    {"RESOURCE_EXHAUSTED", 429},
    {"FAILED_PRECONDITION", 400},
    {"ABORTED", 409},
    {"OUT_OF_RANGE", 400},
    {"UNIMPLEMENTED", 501},
    {"INTERNAL", 500},
    {"UNAVAILABLE", 503},
    {"DATA_LOSS", 500},
    {"UNAUTHENTICATED", 401},
};

}  // namespace

// The match is exact and case-sensitive; a name such as "CODE(17)" gives 0.
int HTTPStatusOf(std::string_view code) {
  auto it = grpcHTTPStatus.find(code);
  return it == grpcHTTPStatus.end() ? 0 : it->second;
}

// Runs the ordinary request preparation on a copy to get resolved headers and auth, then uses
// those headers as call metadata. The real address is resolved separately from the untouched
// request.
base::Result<grpcx::Target> Workspace::GRPCTarget(const base::Context& ctx, const collection::Request& request,
                                                  std::string_view envFile, bool insecureTLS,
                                                  const script::Vars* layers) const {
  collection::GRPC block = request.GRPC.value_or(collection::GRPC{});
  collection::Request copy = request;
  copy.Type = "grpc";
  // Body, query and path values have no place in the call target, so they are removed before the
  // copy is prepared.
  copy.Body.reset();
  copy.Params.clear();
  copy.PathVars.clear();
  copy.URL = std::string(kPlaceholderURL);
  // Metadata goes after the headers, so for a shared name the header's value comes first.
  copy.Headers.insert(copy.Headers.end(), block.Metadata.begin(), block.Metadata.end());

  auto [prep, vars] = Prepare(ctx, copy, envFile, layers);
  if (!prep) return base::Fail(prep.error());

  grpcx::Target t;
  // Uses the layers Prepare returned, so this also works when `layers` is null.
  t.Addr = vars.Scope().Resolve(request.URL);
  t.TLS = block.TLS;
  t.InsecureTLS = insecureTLS;
  t.Net = netcfg::From(ctx);
  for (const auto& [name, values] : prep->Req.Header.All()) {
    if (base::EqualFold(name, "User-Agent")) continue;
    for (const std::string& v : values) t.Metadata.emplace_back(name, v);
  }
  // Both lists take the same path check. One entry that leads outside the collection fails the
  // whole target.
  for (auto* list : {&block.ProtoFiles, &block.ImportPaths}) {
    for (const std::string& rel : *list) {
      auto abs = collection::SafeJoin(Dir, rel);
      if (!abs) return base::Fail(abs.error());
      (list == &block.ProtoFiles ? t.ProtoFiles : t.ImportPaths).push_back(std::move(*abs));
    }
  }
  return t;
}

// Failures of the client go to Error and leave Status at 0. A non-OK status from the server is an
// answer and leaves Error empty.
runner::Response Workspace::sendGRPC(const base::Context& ctx, const collection::Request& request,
                                     std::string_view envFile, const script::Vars& vars,
                                     const runner::Options& opts) const {
  runner::Response r;
  r.Method = "gRPC";
  vars::Scope scope = vars.Scope();
  std::string addr = scope.Resolve(request.URL);
  r.URL = addr;
  // Checked before GRPCTarget, so a request without a method causes no auth work.
  if (!request.GRPC || request.GRPC->Method.empty()) {
    r.Error = i18n::T("gRPC: выберите метод");
    return r;
  }
  // Passing the same layers makes values set by scripts reach the address and metadata.
  auto target = GRPCTarget(ctx, request, envFile, opts.InsecureTLS, &vars);
  if (!target) {
    r.Error = target.error().message();
    return r;
  }
  auto timeout = opts.Timeout.count() > 0 ? std::chrono::duration_cast<base::Clock::duration>(opts.Timeout)
                                          : std::chrono::duration_cast<base::Clock::duration>(kDefaultCallTimeout);
  auto [callCtx, cancel] = base::WithTimeout(ctx, timeout);
  const std::string& method = request.GRPC->Method;
  auto res = grpcx::Call(callCtx, *target, method, scope.Resolve(request.GRPC->Message));
  // The call has finished; this releases the timeout context.
  cancel();
  if (!res) {
    r.Error = res.error().message();
    return r;
  }
  r.URL = addr + " " + method;
  r.Status = HTTPStatusOf(res->Code);
  r.StatusText = res->Message.empty() ? res->Code : res->Code + ": " + res->Message;
  r.Proto = "gRPC";
  r.ContentType = "application/json";
  r.BodyEncoding = "utf8";
  // No message gives "{}", one is kept as it is, and several become an array with each message
  // starting on its own line.
  if (res->Messages.empty()) {
    r.Body = "{}";
  } else if (res->Messages.size() == 1) {
    r.Body = res->Messages[0];
  } else {
    r.Body = "[\n";
    for (size_t i = 0; i < res->Messages.size(); ++i) r.Body += (i ? ",\n" : "") + res->Messages[i];
    r.Body += "\n]";
  }
  // The length of the text built above, not of the bytes on the wire.
  r.Size = int64_t(r.Body.size());
  r.Timings.Total = res->DurationMs;
  for (const auto& [name, value] : res->Headers) r.Headers.push_back({name, value});
  // The prefix keeps trailers apart from headers in the shared list.
  for (const auto& [name, value] : res->Trailers) r.Headers.push_back({"trailer: " + name, value});
  for (const auto& [name, value] : target->Metadata) r.SentHeaders.push_back({name, value});
  return r;
}

}  // namespace corvane::workspace
