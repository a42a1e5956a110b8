// Status code names and the status errors of streams.

#include "core/grpcx/grpcx.h"

namespace corvane::grpcx {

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
  static constexpr std::string_view kNames[] = {
      "OK",           "Canceled",          "Unknown",          "InvalidArgument", "DeadlineExceeded", "NotFound",
      "AlreadyExists", "PermissionDenied", "ResourceExhausted", "FailedPrecondition", "Aborted",      "OutOfRange",
      "Unimplemented", "Internal",         "Unavailable",      "DataLoss",         "Unauthenticated"};
  if (code == 0) return "OK";  // the rule would make "O_K" of it
  if (code > 0 && code < int(std::size(kNames))) return codeName(kNames[code]);
  return codeName("Code(" + std::to_string(code) + ")");
}

const RPCStatus* StatusOf(const base::Error& e) { return e.As<RPCStatus>(); }

bool IsEndOfStream(const base::Error& e) { return e.kind() == base::ErrorKind::EndOfFile && !StatusOf(e); }

}  // namespace corvane::grpcx
