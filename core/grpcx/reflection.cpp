// Descriptors from the server's reflection service (v1 only; a server that offers only the
// older version counts as having none).

#include <google/protobuf/descriptor.pb.h>

#include <chrono>
#include <map>

#include "core/i18n/i18n.h"
#include "core/grpcx/internal.h"
#include "grpc/reflection/v1/reflection.pb.h"

namespace corvane::grpcx::internal {

namespace {

namespace rv1 = grpc::reflection::v1;

// One limit for the whole exchange, from opening the stream to the last file, not for each
// question.
constexpr auto kReflectionLimit = std::chrono::seconds(20);
constexpr std::string_view kReflectionPath = "/grpc.reflection.v1.ServerReflection/ServerReflectionInfo";

base::Error reflErr(const base::Error& e) {
  if (const RPCStatus* st = StatusOf(e); st && st->code == 12) {
    return i18n::Errorf("сервер не поддерживает reflection — укажите .proto файлы").WithKind(base::ErrorKind::Unsupported);
  }
  return base::Error("reflection: " + e.message(), e.kind(), std::make_shared<const base::Error>(e));
}

// Questions and answers strictly alternate on one stream, so the message read is the answer to the
// question just sent. The stream is borrowed and must outlive this object.
class Exchange {
 public:
  explicit Exchange(Stream& s) : s_(s) {}

  // One question, one answer.
  base::Result<rv1::ServerReflectionResponse> ask(const rv1::ServerReflectionRequest& q) {
    if (auto st = s_.Send(q.SerializeAsString()); !st) {
      // On a stream that has already ended, Send gives only the end-of-stream signal. The reason,
      // such as UNIMPLEMENTED, comes from Recv.
      if (IsEndOfStream(st.error())) {
        if (auto r = s_.Recv(); !r) return base::Fail(reflErr(r.error()));
      }
      return base::Fail(reflErr(st.error()));
    }
    auto r = s_.Recv();
    if (!r) return base::Fail(reflErr(r.error()));
    rv1::ServerReflectionResponse resp;
    if (!resp.ParseFromString(*r)) {
      return base::Fail(reflErr(base::Error(i18n::Tf("ответ не разбирается как %s", resp.GetTypeName()))));
    }
    // An error inside an answer is not a stream status, so only its text is passed on, without a
    // code name.
    if (resp.has_error_response()) return base::Fail(base::Error("reflection: " + resp.error_response().error_message()));
    return resp;
  }

 private:
  Stream& s_;
};

// Files every descriptor of an answer under its name; a later copy replaces an earlier one.
base::Status file(const rv1::ServerReflectionResponse& resp, std::map<std::string, pb::FileDescriptorProto>& filed,
                  bool* added) {
  // An answer of another kind adds nothing and is no failure.
  if (!resp.has_file_descriptor_response()) return base::Ok();
  for (const std::string& bytes : resp.file_descriptor_response().file_descriptor_proto()) {
    pb::FileDescriptorProto fd;
    if (!fd.ParseFromString(bytes)) {
      return base::Fail(i18n::Errorf("дескриптор файла от сервера не разбирается").WithKind(base::ErrorKind::InvalidInput));
    }
    std::string name = fd.name();
    // Only a new name counts as progress. A replaced copy must not, or a server that repeats its
    // files would keep the dependency loop running. The flag is never cleared here; that is the
    // caller's part.
    if (!filed.count(name)) *added = true;
    filed[name] = std::move(fd);
  }
  return base::Ok();
}

class PoolErrors : public pb::DescriptorPool::ErrorCollector {
 public:
  void AddError(const std::string& filename, const std::string& element, const pb::Message*, ErrorLocation,
                const std::string& message) override {
    if (!text.empty()) text += "; ";
    text += filename + ": " + (element.empty() ? "" : element + ": ") + message;
  }
  std::string text;
};

}  // namespace

// Works in three stages: list the services, gather their files and all dependencies by name, then
// build a pool from them. Any failed question ends the load with no partial result.
base::Result<std::shared_ptr<registry>> fromReflection(const base::Context& parent, ClientConn& conn, const Target& t) {
  auto [ctx, cancel] = base::WithTimeout(withMD(parent, t), kReflectionLimit);
  struct Release {
    base::Canceller c;
    ~Release() { c(); }
  } release{cancel};

  auto stream = conn.NewStream(ctx, kReflectionPath, outgoingMD(ctx));
  if (!stream) return base::Fail(reflErr(stream.error()));
  // Declared after the stream, so on every return it runs first: half-close, then the stream is
  // destroyed, then the context is cancelled.
  struct HalfClose {
    Stream& s;
    ~HalfClose() { (void)s.CloseSend(); }
  } halfClose{**stream};
  Exchange ex(**stream);

  rv1::ServerReflectionRequest q;
  q.set_list_services("*");
  auto listed = ex.ask(q);
  if (!listed) return base::Fail(listed.error());
  std::vector<std::string> names;
  if (listed->has_list_services_response()) {
    for (const auto& s : listed->list_services_response().service()) {
      // Reflection's own services are left out, so a server that offers nothing else gives an
      // empty list and not an error.
      if (!s.name().starts_with("grpc.reflection.")) names.push_back(s.name());
    }
  }

  std::map<std::string, pb::FileDescriptorProto> filed;
  bool added = false;
  for (const auto& name : names) {
    // The kinds of question share a oneof, so setting this one clears the previous one and the
    // same request can be reused.
    q.set_file_containing_symbol(name);
    auto r = ex.ask(q);
    if (!r) return base::Fail(r.error());
    if (auto st = file(*r, filed, &added); !st) return base::Fail(st.error());
  }

  // Dependencies: built-in copies first, the rest by file name, until a pass adds nothing.
  for (added = true; added;) {
    // If a imports b and b imports c, and the server sends one file at a time, the first pass adds
    // b, the second adds c and the third finds nothing missing and ends the loop.
    added = false;
    std::vector<std::string> missing;
    for (const auto& [name, fd] : filed) {
      for (const std::string& dep : fd.dependency()) {
        if (!filed.count(dep) && std::find(missing.begin(), missing.end(), dep) == missing.end()) missing.push_back(dep);
      }
    }
    for (const auto& dep : missing) {
      // One answer may hold several files, so this one may have come with an earlier answer of the
      // same pass.
      if (filed.count(dep)) continue;
      const pb::FileDescriptor* own = nullptr;
      if (dep.starts_with("google/protobuf/") || dep.starts_with("grpc/")) {
        own = pb::DescriptorPool::generated_pool()->FindFileByName(dep);
      }
      if (own) {
        own->CopyTo(&filed[dep]);
        added = true;
        continue;
      }
      // If the answer does not hold the file asked for and brings no new name, the loop can still
      // end. The missing import then shows up when the pool is built.
      q.set_file_by_filename(dep);
      auto r = ex.ask(q);
      if (!r) return base::Fail(r.error());
      if (auto st = file(*r, filed, &added); !st) return base::Fail(st.error());
    }
  }

  auto reg = std::make_shared<registry>();
  reg->db = std::make_unique<pb::SimpleDescriptorDatabase>();
  // The database keeps its own copy, which it must, as the map is gone after the return.
  for (const auto& [name, fd] : filed) reg->db->Add(fd);
  auto errors = std::make_unique<PoolErrors>();
  PoolErrors* errs = errors.get();
  reg->poolErrors = std::move(errors);
  reg->pool = std::make_unique<pb::DescriptorPool>(reg->db.get(), reg->poolErrors.get());
  // The pool builds files only when asked. Asking for each one here makes a broken or incomplete
  // descriptor fail the load and not a later lookup.
  for (const auto& [name, fd] : filed) {
    const pb::FileDescriptor* f = reg->pool->FindFileByName(name);
    if (!f) return base::Fail(reflErr(base::Error(errs->text.empty() ? name : errs->text)));
    reg->files.push_back(f);
  }
  reg->factory = std::make_unique<pb::DynamicMessageFactory>(reg->pool.get());
  for (const auto& name : names) {
    // A listed service that none of the files defines is left out silently. The others keep the
    // server's order.
    if (const pb::ServiceDescriptor* s = reg->pool->FindServiceByName(name)) reg->services.push_back(s);
  }
  return reg;
}

}  // namespace corvane::grpcx::internal
