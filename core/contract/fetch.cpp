#include <curl/curl.h>

#include <chrono>

#include "core/contract/contract.h"
#include "core/i18n/i18n.h"

namespace corvane::contract {

namespace {

struct Transfer {
  const base::Context* ctx;
  std::string body;
  bool cut = false;
};

size_t onData(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  size_t room = kMaxFetchBytes - t->body.size();
  if (len > room) {
    t->body.append(data, room);
    t->cut = true;
    return 0;  // stop the transfer; the cut body is kept
  }
  t->body.append(data, len);
  return len;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->ctx->Done() ? 1 : 0;
}

}  // namespace

base::Result<std::string> defaultFetch(const base::Context& parent, const std::string& url) {
  auto [ctx, cancel] = base::WithTimeout(parent, std::chrono::seconds(15));
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), curl_easy_cleanup);
  if (!h) return base::Fail(base::Error("curl_easy_init", base::ErrorKind::Network));
  Transfer t{&ctx, {}, false};
  curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(h.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h.get(), CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h.get(), CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h.get(), CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h.get(), CURLOPT_XFERINFODATA, &t);
  if (auto left = ctx.Remaining()) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*left).count();
    curl_easy_setopt(h.get(), CURLOPT_TIMEOUT_MS, long(std::max<int64_t>(ms, 1)));
  }
  CURLcode rc = curl_easy_perform(h.get());
  if (rc == CURLE_ABORTED_BY_CALLBACK || rc == CURLE_OPERATION_TIMEDOUT) {
    if (auto err = ctx.Err()) return base::Fail(*err);
  }
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && t.cut)) {
    return base::Fail(base::Error(curl_easy_strerror(rc), base::ErrorKind::Network));
  }
  long status = 0;
  curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) return base::Fail(i18n::Errorf("HTTP %d при загрузке %s", status, url));
  return std::move(t.body);
}

}  // namespace corvane::contract
