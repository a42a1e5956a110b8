// Status code names, the status errors of streams and the status of a non-200 answer.

#include "core/grpcx/grpcx.h"
#include "core/grpcx/h2.h"

namespace corvane::grpcx {

// Puts an underscore before each capital except the first character and raises lower-case letters;
// other characters pass unchanged. "DeadlineExceeded" gives "DEADLINE_EXCEEDED" and "Code(17)"
// gives "CODE(17)".
std::string codeName(std::string_view camel) {
  std::string out;
  for (size_t i = 0; i < camel.size(); i++) {
    char c = camel[i];
    if (i > 0 && c >= 'A' && c <= 'Z') out += '_';
    out += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  }
  return out;
}

std::string codeName(int code) {
  // The position is the code, so the order must not change: index 4 is DeadlineExceeded, index 16
  // Unauthenticated.
  static constexpr std::string_view kNames[] = {
      "OK",           "Canceled",          "Unknown",          "InvalidArgument", "DeadlineExceeded", "NotFound",
      "AlreadyExists", "PermissionDenied", "ResourceExhausted", "FailedPrecondition", "Aborted",      "OutOfRange",
      "Unimplemented", "Internal",         "Unavailable",      "DataLoss",         "Unauthenticated"};
  if (code == 0) return "OK";  // the rule would make "O_K" of it
  // Negative codes and those above 16 get a numbered name, such as "CODE(-3)".
  if (code > 0 && code < int(std::size(kNames))) return codeName(kNames[code]);
  return codeName("Code(" + std::to_string(code) + ")");
}

const RPCStatus* StatusOf(const base::Error& e) { return e.As<RPCStatus>(); }

// A clean end carries no status. An error with a status is never a clean end, whatever its kind.
bool IsEndOfStream(const base::Error& e) { return e.kind() == base::ErrorKind::EndOfFile && !StatusOf(e); }

namespace internal {

base::Error StatusError(int code, std::string message) {
  using base::ErrorKind;
  ErrorKind kind = code == 1 ? ErrorKind::Cancelled : code == 4 ? ErrorKind::DeadlineExceeded : ErrorKind::Generic;
  // Code 9 with "stopped after two" reads "FAILED_PRECONDITION: stopped after two"; without a
  // message only the name remains. The text is built before the message is moved into the detail.
  std::string text = message.empty() ? codeName(code) : codeName(code) + ": " + message;
  return base::Error(std::move(text), kind).WithDetail(std::make_shared<RPCStatus>(code, std::move(message)));
}

base::Error ContextStatusError(const base::Error& ctxErr) {
  // Whatever is not a passed deadline counts as cancelled.
  return StatusError(ctxErr.Is(base::ErrorKind::DeadlineExceeded) ? 4 : 1, ctxErr.message());
}

base::Error EndOfStream() { return base::Error("EOF", base::ErrorKind::EndOfFile); }

int CodeForHTTPStatus(int status) {
  switch (status) {
    case 400: return 13;  // INTERNAL
    case 401: return 16;  // UNAUTHENTICATED
    case 403: return 7;   // PERMISSION_DENIED
    case 404: return 12;  // UNIMPLEMENTED
    case 429:
    case 502:
    case 503:
    case 504: return 14;  // UNAVAILABLE
    // Any status not listed ends up here, 500 included.
    default: return 2;    // UNKNOWN
  }
}

}  // namespace internal

}  // namespace corvane::grpcx
