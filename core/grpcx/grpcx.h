#pragma once
// gRPC calls without generated code: message types come at run time from .proto files or from
// the server's reflection service, messages travel as JSON text, and every call or session
// dials a connection of its own through the network settings.
//
//   grpcx::Target t{.Addr = "localhost:50051", .ProtoFiles = {"/c/protos/shop.proto"}};
//   auto r = grpcx::Call(ctx, t, "shop.Cart/Add", R"({"sku": "A-1"})");
//   // r->Code is "OK", or a status name such as "DEADLINE_EXCEEDED" with r->Message
//
// A Session is one open stream: one task may Recv while others Send; Close may come from any
// task at any time and wakes a blocked Recv.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/netcfg/netcfg.h"

namespace google::protobuf {
class Descriptor;
}

namespace corvane::grpcx {

// Metadata pairs in order; one name may occur several times.
using MD = std::vector<std::pair<std::string, std::string>>;

struct Target {
  std::string Addr{};  // "host:port", optionally with grpc:// grpcs:// http:// https://
  bool TLS = false;    // a grpcs:// or https:// scheme turns it on, never off
  bool InsecureTLS = false;
  std::vector<std::string> ProtoFiles{};   // when not empty, no reflection
  std::vector<std::string> ImportPaths{};  // searched in order
  MD Metadata{};
  std::shared_ptr<const netcfg::Config> Net{};  // null: empty settings
};

struct MethodInfo {
  std::string Name{};
  std::string FullName{};  // "pkg.Service/Method"
  bool ClientStreaming = false;
  bool ServerStreaming = false;
  std::string Input{};
  std::string Output{};
  std::string Template{};  // JSON sample of the input message
};

struct ServiceInfo {
  std::string Name{};
  std::vector<MethodInfo> Methods{};
};

struct Result {
  std::vector<std::string> Messages{};
  MD Headers{};
  MD Trailers{};
  std::string Code{};  // "OK", "CANCELED", ..., "CODE(17)"
  std::string Message{};
  double DurationMs = 0;
};

// The status a failed stream ended with; errors from Recv (and from a transport failure in
// Send or CloseSend) carry it.
struct RPCStatus : base::ErrorDetail {
  int code = 0;
  std::string message{};
  RPCStatus(int c, std::string m) : code(c), message(std::move(m)) {}
};
const RPCStatus* StatusOf(const base::Error& e);
// The normal end of a stream, as Recv reports it (kind EndOfFile, no status).
bool IsEndOfStream(const base::Error& e);

// "DEADLINE_EXCEEDED" from "DeadlineExceeded": "_" before each inner capital, then upper case.
std::string codeName(std::string_view camelName);
// The name of a numeric status code; "CODE(n)" for codes outside the standard table.
std::string codeName(int code);

class Session {
 public:
  struct Impl;
  explicit Session(std::unique_ptr<Impl> impl);
  ~Session();  // closes
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Sends one message given as JSON text (blank text: the empty message). Text that does not
  // fit the input type is refused and nothing is sent. Once the server has ended the stream
  // this is the end-of-stream signal; the status then comes from Recv.
  base::Status Send(std::string_view json);
  // One message as indented JSON; at the normal end an error for which IsEndOfStream holds,
  // otherwise an error carrying the stream's status.
  base::Result<std::string> Recv();
  // Metadata pairs are sorted by name; the values of one name keep their order.
  // Waits for the response header metadata (empty when the stream ends without it).
  MD Headers();
  // Complete once the stream has ended.
  MD Trailers();
  base::Status CloseSend();
  // Ends the stream and the connection; any number of calls, from any task.
  void Close();

  bool ClientStreaming() const;
  bool ServerStreaming() const;

 private:
  std::unique_ptr<Impl> impl_;
};

base::Result<std::unique_ptr<Session>> Open(const base::Context& ctx, const Target& target,
                                            std::string_view method);
// The services of the target, sorted by name; from .proto files it dials nothing.
base::Result<std::vector<ServiceInfo>> Describe(const base::Context& ctx, const Target& target);
// Sends one message, half-closes and collects every answer. A final status other than OK is
// a Result (Code, Message), not an error; errors are failures before the stream runs.
base::Result<Result> Call(const base::Context& ctx, const Target& target, std::string_view method,
                          std::string_view message);

// The JSON sample of a message type, indented, keys in byte order.
std::string Template(const google::protobuf::Descriptor* type);
// Compacts, then indents by two spaces; the input unchanged when it is not JSON.
std::string stableJSON(std::string_view json);

// The JSON forms the interface receives (members in declared order).
std::string ToJSON(const Result& r);
std::string ToJSON(const std::vector<ServiceInfo>& services);

}  // namespace corvane::grpcx
