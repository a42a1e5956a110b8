// Server-sent events: one request through the HTTP client, the answer read line by line as
// it arrives.
#include "core/base/text.h"
#include "core/i18n/i18n.h"
#include "core/netcfg/netcfg.h"
#include "core/stream/internal.h"

namespace corvane::stream {
namespace {

constexpr size_t kRefusedExcerpt = 64 << 10;

bool isRedirect(const netcfg::Response& r) {
  int s = r.Status;
  return (s == 301 || s == 302 || s == 303 || s == 307 || s == 308) && !r.Get("Location").empty();
}

std::string statusLine(const netcfg::Response& r) { return internal::StatusLine(r.Status, r.Reason); }

}  // namespace

void SSE(const base::Context& ctx, Request request, const Emit& emit) {
  using internal::Make;
  if (!request.Header.Has("Accept")) request.Header.Set("Accept", "text/event-stream");
  request.Header.Set("Cache-Control", "no-cache");

  netcfg::ClientOptions opts;  // no time limit of its own; the default redirect policy
  netcfg::HTTPClient client = netcfg::Client(ctx, request.URL, opts);

  internal::LineReader lines(emit);
  bool opened = false, hopIsRedirect = false, refused = false;
  std::string status, excerpt;

  netcfg::Request req;
  req.Method = request.Method;
  req.URL = request.URL;
  req.Header = std::move(request.Header);
  req.Body = std::move(request.Body);
  // Compressed bodies are decoded in blocks; events must go out the moment they are whole.
  req.Compress = false;
  req.OnHead = [&](const netcfg::Response& r) {
    // A redirect the client follows is a hop, not the answer.
    hopIsRedirect = isRedirect(r);
    if (hopIsRedirect) return true;
    opened = true;
    status = statusLine(r);
    emit(Make(KindOpen, headerText(status, r.Header)));
    if (r.Status >= 300) {
      refused = true;
      return true;
    }
    std::string type = r.Get("Content-Type");
    if (type.find("text/event-stream") == std::string::npos) {
      emit(Make(KindInfo, i18n::Tf("Content-Type: %s (ожидался text/event-stream) — показываю строки как есть", type)));
    }
    return true;
  };
  req.OnBody = [&](std::string_view chunk) {
    if (hopIsRedirect) return true;
    if (refused) {
      excerpt.append(chunk.substr(0, kRefusedExcerpt - excerpt.size()));
      return excerpt.size() < kRefusedExcerpt;
    }
    return lines.Feed(chunk);
  };

  auto ex = client.Send(ctx, std::move(req));
  if (!ex && !opened) {
    // Nothing arrived of the answer: the request itself failed.
    emit(Make(KindError, ex.error().message()));
    emit(Make(KindClose));
    return;
  }
  if (!opened) {
    // A redirect the client did not follow after all is the answer.
    status = statusLine(ex->Response);
    emit(Make(KindOpen, headerText(status, ex->Response.Header)));
    refused = ex->Response.Status >= 300;
  }
  if (refused) {
    emit(Make(KindError, i18n::Tf("сервер ответил %s: %s", status, base::TrimSpace(excerpt))));
    emit(Make(KindClose));
    return;
  }
  lines.Finish();
  std::optional<base::Error> failure;
  if (!ex) failure = ex.error();
  else if (ex->BodyError) failure = ex->BodyError;
  if (lines.TooLong()) {
    emit(Make(KindError, i18n::Tf("строка потока событий длиннее %d байт", int64_t(internal::LineReader::kMaxLine))));
  } else if (failure && !ctx.Done() && !failure->Is(base::ErrorKind::Cancelled)) {
    emit(Make(KindError, failure->message()));
  }
  emit(Make(KindClose, i18n::T("соединение закрыто")));
}

}  // namespace corvane::stream
