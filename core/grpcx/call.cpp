// One whole call, and the service list of a target.

#include <algorithm>
#include <chrono>

#include "core/base/json.h"
#include "core/grpcx/internal.h"

namespace corvane::grpcx {

// Refusals from openChecked, Send or CloseSend come back as errors, while whatever ends the
// receive loop is folded into Code and Message of the Result. The sending side is half-closed
// before reading starts, so a client-streaming or bidirectional method sees exactly one message.
base::Result<Result> Call(const base::Context& ctx, const Target& target, std::string_view method,
                          std::string_view message) {
  // The message goes along so that text which does not fit the input type is refused while
  // opening, before the server sees a call.
  auto s = internal::openChecked(ctx, target, method, &message);
  if (!s) return base::Fail(s.error());
  Session& session = **s;
  auto start = std::chrono::steady_clock::now();
  // A stream the server already ended refuses the message with the end-of-stream signal;
  // the status it ended with is what the receive loop reports.
  auto sent = session.Send(message);
  if (!sent && !IsEndOfStream(sent.error())) return base::Fail(sent.error());
  if (auto st = session.CloseSend(); !st && !IsEndOfStream(st.error())) return base::Fail(st.error());
  Result r;
  for (;;) {
    auto m = session.Recv();
    if (m) {
      r.Messages.push_back(std::move(*m));
      continue;
    }
    // Code stays empty on this path and becomes OK after the loop.
    if (IsEndOfStream(m.error())) break;
    if (const RPCStatus* st = StatusOf(m.error())) {
      r.Code = codeName(st->code);
      r.Message = st->message;
    } else {
      // An error without a status still needs a code; 2 is UNKNOWN in the gRPC table.
      r.Code = codeName(2);
      r.Message = m.error().message();
    }
    break;
  }
  // Counting microseconds keeps the fraction: 1234 us gives 1.234 ms, where a cast to milliseconds
  // would give 1.
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  r.DurationMs = double(us) / 1000;
  if (r.Code.empty()) r.Code = "OK";
  // Read after the loop, when the stream has ended: Headers no longer has to wait and the trailers
  // are complete.
  r.Headers = session.Headers();
  r.Trailers = session.Trailers();
  session.Close();
  return r;
}

base::Result<std::vector<ServiceInfo>> Describe(const base::Context& ctx, const Target& target) {
  auto conn = internal::dial(target);
  auto reg = internal::load(ctx, *conn, target);
  // Closed before the result is looked at, so a failed load releases the connection too; from here
  // on the descriptors come from the registry alone.
  conn->Close();
  if (!reg) return base::Fail(reg.error());
  std::vector<ServiceInfo> out;
  for (const auto* s : (*reg)->services) {
    ServiceInfo info{.Name = s->full_name()};
    for (int i = 0; i < s->method_count(); i++) {
      const auto* m = s->method(i);
      info.Methods.push_back(MethodInfo{.Name = m->name(),
                                        .FullName = s->full_name() + "/" + m->name(),
                                        .ClientStreaming = m->client_streaming(),
                                        .ServerStreaming = m->server_streaming(),
                                        .Input = m->input_type()->full_name(),
                                        .Output = m->output_type()->full_name(),
                                        .Template = Template(m->input_type())});
    }
    out.push_back(std::move(info));
  }
  // Names compare as bytes. Methods inside a service are not sorted and keep their declaration
  // order.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
  return out;
}

namespace {

// Pairs become [name, value] arrays rather than object members, because a name may repeat and the
// order counts: [["x-team","core"],["x-team","edge"]].
void writePairs(base::JSONWriter& w, const MD& md) {
  w.BeginArray();
  for (const auto& [n, v] : md) w.BeginArray().String(n).String(v).EndArray();
  w.EndArray();
}

}  // namespace

// A message is already JSON text and is embedded as a string, so its indentation and number
// spelling reach the reader unchanged.
std::string ToJSON(const Result& r) {
  base::JSONWriter w;
  w.BeginObject().Key("messages").BeginArray();
  for (const auto& m : r.Messages) w.String(m);
  w.EndArray().Key("headers");
  writePairs(w, r.Headers);
  w.Key("trailers");
  writePairs(w, r.Trailers);
  w.Key("code").String(r.Code).Key("message").String(r.Message).Key("durationMs").Double(r.DurationMs).EndObject();
  return w.Take();
}

std::string ToJSON(const std::vector<ServiceInfo>& services) {
  base::JSONWriter w;
  w.BeginArray();
  for (const auto& s : services) {
    w.BeginObject().Key("name").String(s.Name).Key("methods").BeginArray();
    for (const auto& m : s.Methods) {
      w.BeginObject()
          .Key("name").String(m.Name)
          .Key("fullName").String(m.FullName)
          .Key("clientStreaming").Bool(m.ClientStreaming)
          .Key("serverStreaming").Bool(m.ServerStreaming)
          .Key("input").String(m.Input)
          .Key("output").String(m.Output)
          .Key("template").String(m.Template)
          .EndObject();
    }
    w.EndArray().EndObject();
  }
  w.EndArray();
  return w.Take();
}

}  // namespace corvane::grpcx
