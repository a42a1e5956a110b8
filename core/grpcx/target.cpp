// The address rule, the connection of a target and its outgoing metadata.

#include <cctype>

#include "core/base/text.h"
#include "core/grpcx/internal.h"

namespace corvane::grpcx::internal {

Address addr(const Target& t) {
  Address a{std::string(base::TrimSpace(t.Addr)), t.TLS};
  struct Prefix {
    std::string_view text;
    bool tls;
  };
  // A plain scheme keeps the target's own choice: it never turns TLS off.
  for (Prefix p : {Prefix{"grpcs://", true}, Prefix{"grpc://", false}, Prefix{"https://", true},
                   Prefix{"http://", false}}) {
    if (a.addr.starts_with(p.text)) {
      a.addr.erase(0, p.text.size());
      a.tls = a.tls || p.tls;
      break;
    }
  }
  if (a.addr.ends_with('/')) a.addr.pop_back();
  if (a.addr.find(':') == std::string::npos) a.addr += a.tls ? ":443" : ":80";
  return a;
}

std::shared_ptr<ClientConn> dial(const Target& t) {
  Address a = addr(t);
  std::shared_ptr<const netcfg::Config> net = t.Net ? t.Net : std::make_shared<const netcfg::Config>();
  if (t.InsecureTLS && !net->InsecureTLS) {
    auto copy = std::make_shared<netcfg::Config>(*net);  // the caller's settings stay as they are
    copy->InsecureTLS = true;
    net = std::move(copy);
  }
  return std::make_shared<ClientConn>(a.addr, a.tls, std::move(net));
}

base::Context withMD(const base::Context& ctx, const Target& t) {
  if (t.Metadata.empty()) return ctx;
  OutgoingMD md{outgoingMD(ctx)};
  for (const auto& [name, value] : t.Metadata) {
    std::string lower(name);
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    md.pairs.emplace_back(std::move(lower), value);
  }
  return ctx.WithValue(std::move(md));
}

MD outgoingMD(const base::Context& ctx) {
  auto v = ctx.Value<OutgoingMD>();
  return v ? v->pairs : MD{};
}

}  // namespace corvane::grpcx::internal
