// Short messages for transport failures, in the order the table of rows checks them.

#include <string>

#include "core/base/format.h"
#include "core/base/text.h"
#include "core/i18n/i18n.h"
#include "core/runner/response.h"

namespace corvane::runner {
namespace {

// Case-sensitive: the callers pass lower-cased text, so the part looked for must be in lower case
// too.
bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The name in "could not resolve host: NAME" (curl's wording), else the text after the colon.
std::string lookedUpName(std::string_view msg) {
  // The last ": " is used, so prefixes that wrappers put before the message do not get into the
  // name. A message without one is returned whole.
  auto colon = msg.rfind(": ");
  if (colon == std::string_view::npos) return std::string(msg);
  std::string_view name = base::TrimSpace(msg.substr(colon + 2));
  return std::string(name);
}

bool anyKind(const base::Error& e, std::initializer_list<base::ErrorKind> kinds) {
  for (auto k : kinds) {
    if (e.Is(k)) return true;
  }
  return false;
}

}  // namespace

// The rows are tried from top to bottom and the first match wins, so a narrow row has to stand
// above a wider one that matches the same text. An empty Message means that no row matched or that
// there was no error.
Friendly FriendlyError(const base::Context& ctx, const std::optional<base::Error>& err,
                       std::chrono::nanoseconds timeout) {
  if (!err) return {};
  const base::Error& e = *err;
  // The context is asked as well, because a cancelled request can surface as some other failure,
  // such as a reset connection.
  auto ctxErr = ctx.Err();
  if (e.Is(base::ErrorKind::Cancelled) || (ctxErr && ctxErr->Is(base::ErrorKind::Cancelled))) {
    return {i18n::T("Запрос отменён"), true};
  }
  // Lower-cased for matching only; the names shown to the user are cut from the original message
  // and keep their case.
  std::string text = base::ToLower(e.message());
  if (anyKind(e, {base::ErrorKind::DeadlineExceeded, base::ErrorKind::Timeout}) || has(text, "timed out")) {
    // The limit is named only when it is positive: 1500 ms shows as 1.5, while zero or a negative
    // value gives the message without a number.
    if (timeout.count() > 0) {
      double secs = std::chrono::duration<double>(timeout).count();
      return {i18n::Tf("Превышен таймаут (%s с)", base::FloatText(secs)), false};
    }
    return {i18n::T("Превышен таймаут"), false};
  }
  // curl reports a missing name and a failed lookup alike; only a proxy lookup is the latter.
  if (e.Is(base::ErrorKind::HostNotFound) || has(text, "could not resolve host")) {
    return {i18n::Tf("Хост «%s» не найден — проверьте адрес", lookedUpName(e.message())), false};
  }
  // Has to follow the host row, since "could not resolve host" contains this text too. "Could not
  // resolve proxy: proxy.invalid" falls through to here.
  if (has(text, "could not resolve") || has(text, "name resolution")) {
    return {i18n::Tf("Ошибка DNS при поиске «%s»", lookedUpName(e.message())), false};
  }
  // Must stay above the general "ssl certificate problem" row: "SSL certificate problem:
  // self-signed certificate" matches both, and this answer tells the user what to do.
  if (has(text, "unable to get local issuer") || has(text, "unable to get issuer") ||
      has(text, "self-signed certificate") || has(text, "self signed certificate") ||
      has(text, "unable to verify the first certificate") || has(text, "unknown ca")) {
    return {i18n::T("Сертификат сервера выдан неизвестным центром сертификации. Добавьте CA-сертификат в "
                    "настройках сети или отключите проверку TLS"),
            false};
  }
  if (has(text, "certificate has expired") || has(text, "certificate is not yet valid") ||
      has(text, "certificate expired")) {
    return {i18n::T("Срок действия сертификата сервера истёк (или ещё не начался)"), false};
  }
  // Takes what the narrower certificate rows above left, such as "SSL certificate problem: invalid
  // CA certificate".
  if (has(text, "ssl certificate problem") || has(text, "bad certificate")) {
    return {i18n::T("Сертификат сервера недействителен"), false};
  }
  if (has(text, "does not match target host") || has(text, "no alternative certificate subject name")) {
    return {i18n::T("Сертификат сервера выдан для другого имени хоста"), false};
  }
  // OpenSSL reports a wrong version number when the peer's first bytes are not a TLS record, as
  // with a plain HTTP server.
  if (has(text, "wrong version number") || has(text, "packet length too long") ||
      has(text, "record layer failure")) {
    return {i18n::T("Сервер ответил не по TLS — возможно, нужен http:// вместо https://"), false};
  }
  if (e.Is(base::ErrorKind::ConnectionRefused) || has(text, "connection refused") || has(text, "actively refused")) {
    return {i18n::T("Соединение отклонено — по этому адресу и порту сервер не принимает подключения"), false};
  }
  if (has(text, "connection reset") || has(text, "forcibly closed")) {
    return {i18n::T("Соединение сброшено сервером"), false};
  }
  if (e.Is(base::ErrorKind::Unreachable) || has(text, "unreachable")) return {i18n::T("Сеть или хост недоступны"), false};
  if (e.Is(base::ErrorKind::EndOfFile) || has(text, "empty reply from server") || has(text, "unexpected eof")) {
    return {i18n::T("Сервер закрыл соединение, не отправив ответ"), false};
  }
  return {};
}

void Response::SetError(const base::Context& ctx, const base::Error& err, std::chrono::nanoseconds timeout,
                        std::string_view prefix) {
  Friendly f = FriendlyError(ctx, err, timeout);
  // Set but not reset here, so a record stays cancelled when a later error is of another kind.
  if (f.Cancelled) Cancelled = true;
  if (!f.Message.empty()) {
    Error = std::string(prefix) + f.Message;
    ErrorDetail = err.message();
  } else {
    // The raw text is already in Error, so ErrorDetail is left as it was, with any earlier value.
    Error = std::string(prefix) + err.message();
  }
}

}  // namespace corvane::runner
