#include "core/netcfg/loop.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>

#include "core/netcfg/loopparts.h"

namespace corvane::netcfg {

SendLoop::SendLoop(int maxConns) : impl_(std::make_unique<Impl>()) {
  impl_->multi = curl_multi_init();
  curl_multi_setopt(impl_->multi, CURLMOPT_MAXCONNECTS, long(std::max(1, maxConns)));
}

SendLoop::~SendLoop() { curl_multi_cleanup(impl_->multi); }

SendLoop* SendLoop::Current() {
  base::Loop* loop = base::Loop::Current();
  return loop ? dynamic_cast<SendLoop*>(loop->poller()) : nullptr;
}

namespace {

// Hands every finished transfer its outcome; the number of them.
int drain(CURLM* multi) {
  int done = 0, left = 0;
  while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
    if (m->msg != CURLMSG_DONE) continue;
    char* priv = nullptr;
    curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &priv);
    CURLcode code = m->data.result;
    curl_multi_remove_handle(multi, m->easy_handle);
    if (auto* t = reinterpret_cast<LoopTransfer*>(priv)) {
      t->code = code;
      t->finished = true;
      t->done.Set();
    }
    ++done;
  }
  return done;
}

}  // namespace

void SendLoop::Poll(std::optional<base::Clock::duration> timeout) {
  CURLM* m = impl_->multi;
  int running = 0;
  // Transfers added since the last poll start here.
  curl_multi_perform(m, &running);
  if (drain(m) > 0) return;
  int ms = 1000;
  if (timeout) {
    auto t = std::chrono::ceil<std::chrono::milliseconds>(*timeout).count();
    ms = int(std::clamp<long long>(t, 0, 1000));
  }
  curl_multi_poll(m, nullptr, 0, ms, nullptr);
  curl_multi_perform(m, &running);
  drain(m);
}

void SendLoop::Wake() { curl_multi_wakeup(impl_->multi); }

}  // namespace corvane::netcfg
