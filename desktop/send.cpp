// Sending one request with cancellation, the history of the open collection, and the network
// configuration every traced or quiet operation carries.

#include "core/i18n/i18n.h"
#include "desktop/app.h"
#include "desktop/bridge.h"
#include "desktop/methods.h"

namespace corvane::desktop {
namespace {

namespace wsp = corvane::workspace;

}  // namespace

// Builds the proxy and certificate configuration without a trace callback, so operations using it
// leave the network log alone.
netcfg::Config App::quietNetConfig() {
  NetSettings net;
  bool insecure;
  {
    // The settings are copied under the lock and used after it, so the passphrase lookups below do
    // not block other calls.
    std::lock_guard l(mu);
    net = cfg.Net;
    insecure = cfg.InsecureTLS;
  }
  netcfg::Config c;
  c.ProxyMode = net.ProxyMode;
  c.ProxyURL = net.ProxyURL;
  c.ProxyBypass = net.ProxyBypass;
  if (net.CACerts) c.CACerts = *net.CACerts;
  c.InsecureTLS = insecure;
  if (net.ClientCerts) {
    for (const ClientCertSetting& s : *net.ClientCerts) {
      std::string pass;
      // A passphrase that is missing from the store becomes empty text and does not fail the whole
      // configuration.
      if (s.HasPassphrase && store) pass = store->Get("client-cert", certKey(s)).value_or("");
      c.ClientCerts.push_back({.Host = s.Host, .CertFile = s.CertFile, .KeyFile = s.KeyFile, .PFXFile = s.PFXFile,
                               .Passphrase = std::move(pass)});
    }
  }
  return c;
}

netcfg::Config App::netConfig() {
  netcfg::Config c = quietNetConfig();
  c.Trace = [this](const netcfg::TraceEntry& e) { trace(e); };
  return c;
}

// Reads the settings at each call, so a change affects contexts made later. It locks mu, so it
// must not be called with mu held.
base::Context App::netCtx() { return netcfg::WithConfig(ctx, netConfig()); }

base::Context App::quietNetCtx() { return netcfg::WithConfig(ctx, quietNetConfig()); }

// Number and log place are given under one lock, which keeps the log in id order. The event is
// pushed after unlocking, so simultaneous exchanges may reach the page out of order.
void App::trace(const netcfg::TraceEntry& entry) {
  netcfg::TraceEntry e = entry;
  {
    std::lock_guard l(netMu);
    e.ID = ++netSeq;
    netLog.push_back(e);
    while (netLog.size() > kMaxNetLog) netLog.pop_front();
  }
  emit("net:trace", netcfg::ToJSON(e));
}

// Keeps one running send per sendId: a second one cancels the first and takes its entry.
base::Result<wsp::Execution> App::Send(std::string sendId, collection::Request draft, std::string envFile) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  auto [sendCtx, cancel] = base::WithCancel(netCtx());
  auto ctl = std::make_shared<sendCtl>(sendCtl{cancel});
  {
    std::lock_guard l(mu);
    if (auto it = sends.find(sendId); it != sends.end()) it->second->cancel();
    sends[sendId] = ctl;
  }
  wsp::Execution ex = (*w)->Send(sendCtx, draft, envFile, runnerOpts());
  cancel();
  {
    std::lock_guard l(mu);
    // Erases only its own entry. If send B replaced send A under "tab", A finishes later, finds
    // B's control and leaves it, so B can still be cancelled.
    if (auto it = sends.find(sendId); it != sends.end() && it->second == ctl) sends.erase(it);
  }
  return ex;
}

void App::CancelSend(std::string sendId) {
  std::lock_guard l(mu);
  auto it = sends.find(sendId);
  if (it == sends.end()) return;
  it->second->cancel();
  // The entry goes at once; the cancelled Send then finds nothing of its own to erase.
  sends.erase(it);
}

base::Result<std::vector<history::Entry>> App::History() {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  return (*w)->History->List();
}

base::Result<collection::Request> App::HistoryRequest(std::string id) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  return (*w)->History->Request(id);
}

base::Status App::ClearHistory() {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  return (*w)->History->Clear();
}

void bindSend(Bridge& b, App& a) {
  b.Bind("Send", a, &App::Send);
  b.Bind("CancelSend", a, &App::CancelSend);
  b.Bind("History", a, &App::History);
  b.Bind("HistoryRequest", a, &App::HistoryRequest);
  b.Bind("ClearHistory", a, &App::ClearHistory);
}

}  // namespace corvane::desktop
