// The test server on the gRPC C++ library.

#include "core/grpcx/testpeer/peer.h"

#include <google/protobuf/descriptor.pb.h>
#include <grpc/support/log.h>
#include <grpcpp/ext/proto_server_reflection_plugin.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/impl/server_builder_option.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "grpc/reflection/v1/reflection.grpc.pb.h"
#include "shop/echo.grpc.pb.h"

namespace corvane::grpcx::testpeer {

namespace {

namespace rv1 = grpc::reflection::v1;
using grpc::ServerContext;
using grpc::Status;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Shared by the Echo and Reflection handlers, which gRPC runs on its own threads: the counts are
// atomic, and mu guards files.
struct Counters {
  std::atomic<int> calls{0}, cancelled{0};
  std::mutex mu;
  std::vector<std::string> files;
};

// Must run before the handler's first write or return, because initial metadata goes out with the
// first message or the status.
void echoMetadata(ServerContext* ctx) {
  for (const auto& [k, v] : ctx->client_metadata()) {
    // gRPC hands out keys and values as string_ref without a terminating zero, so they are copied
    // by length.
    std::string key(k.data(), k.size());
    if (!key.starts_with("x-")) continue;
    std::string value(v.data(), v.size());
    ctx->AddInitialMetadata(key, value);
    ctx->AddTrailingMetadata(key, value);
  }
  // The explicit length is needed because the value starts with a zero byte, which would end a
  // plain C string at once. gRPC carries arbitrary bytes only under keys ending in -bin.
  ctx->AddTrailingMetadata("trace-bin", std::string("\x00\x01\xfe\xff", 4));
}

class Echo final : public shop::Echo::Service {
 public:
  explicit Echo(Counters& c) : c_(c) {}

  Status Unary(ServerContext* ctx, const shop::EchoRequest* req, shop::EchoReply* out) override {
    // Each Echo handler counts first, so calls that later fail or are cancelled are included in
    // Calls().
    c_.calls++;
    echoMetadata(ctx);
    if (req->text().starts_with("status:")) {
      // "status:5:gone" leaves "5:gone": code 5, message "gone". For "status:5" find gives npos,
      // so substr takes the whole rest as the code and the message stays empty.
      std::string rest = req->text().substr(7);
      auto colon = rest.find(':');
      int code = std::stoi(rest.substr(0, colon));
      return Status(grpc::StatusCode(code), colon == std::string::npos ? "" : rest.substr(colon + 1));
    }
    out->set_text(req->text());
    *out->mutable_price() = req->price();
    // mutable_at() would mark the field as present, so without this check a request lacking it
    // would get a reply with an empty one.
    if (req->has_at()) *out->mutable_at() = req->at();
    *out->mutable_tags() = req->tags();
    return Status::OK;
  }

  Status ServerStream(ServerContext* ctx, const shop::EchoRequest* req,
                      grpc::ServerWriter<shop::EchoReply>* w) override {
    c_.calls++;
    echoMetadata(ctx);
    // A count of 3 sends indexes 0, 1 and 2; zero or less sends nothing and still ends with OK.
    for (int i = 0; i < req->count(); i++) {
      shop::EchoReply r;
      r.set_text(req->text());
      r.set_index(i);
      // Write returns false once the stream is broken, for example when the client has gone, so
      // later replies would be lost anyway.
      if (!w->Write(r)) break;
    }
    return Status::OK;
  }

  Status ClientStream(ServerContext*, grpc::ServerReader<shop::EchoRequest>* rd, shop::EchoReply* out) override {
    c_.calls++;
    shop::EchoRequest req;
    std::string joined;
    int n = 0;
    while (rd->Read(&req)) {
      // The comma goes before every text but the first: "a" and "b" give "a,b" with index 2. A
      // stream without messages gives an empty text and index 0.
      joined += (n++ ? "," : "") + req.text();
    }
    out->set_text(joined);
    out->set_index(n);
    return Status::OK;
  }

  Status Bidi(ServerContext*, grpc::ServerReaderWriter<shop::EchoReply, shop::EchoRequest>* rw) override {
    c_.calls++;
    shop::EchoRequest req;
    int n = 0;
    // Each reply is written before the next read, so a client may wait for an answer before
    // sending more. Read returns false when the client finishes its side, which ends the call with
    // OK.
    while (rw->Read(&req)) {
      shop::EchoReply r;
      r.set_text(req.text());
      r.set_index(n++);
      if (!rw->Write(r)) break;
    }
    return Status::OK;
  }

  // The status travels after the messages, so a client gets indexes 0 and 1 first and the error
  // only when it reads on.
  Status FailAfterTwo(ServerContext*, const shop::EchoRequest*, grpc::ServerWriter<shop::EchoReply>* w) override {
    c_.calls++;
    for (int i = 0; i < 2; i++) {
      shop::EchoReply r;
      r.set_index(i);
      w->Write(r);
    }
    return Status(grpc::StatusCode::FAILED_PRECONDITION, "stopped after two");
  }

  Status Slow(ServerContext* ctx, const shop::EchoRequest* req, shop::EchoReply* out) override {
    c_.calls++;
    // The steady clock keeps the delay right when the system time is changed. A delay of 0 skips
    // the loop and answers at once.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(req->delay_ms());
    while (std::chrono::steady_clock::now() < until) {
      // Cancellation is noticed by polling, about every 5 ms, so cancelled rises shortly after the
      // client gives up, not at the same moment. Tests reading Cancelled() have to allow for that.
      if (ctx->IsCancelled()) {
        c_.cancelled++;
        return Status::CANCELLED;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    out->set_text("slept");
    return Status::OK;
  }

  Status Big(ServerContext*, const shop::EchoRequest* req, shop::EchoReply* out) override {
    c_.calls++;
    out->set_blob(std::string(size_t(req->size()), 'x'));
    return Status::OK;
  }

  Status Ping(ServerContext*, const google::protobuf::Empty*, google::protobuf::Empty*) override {
    c_.calls++;
    return Status::OK;
  }

 private:
  Counters& c_;
};

// Takes no Counters, so calls to these methods do not show in Peer::Calls(). The overrides can be
// private because gRPC reaches them through the base class.
class Shapes final : public shop::Shapes::Service {
  Status Make(ServerContext*, const shop::Sample* req, shop::Node* out) override {
    out->set_name(req->name());
    return Status::OK;
  }
  Status Grow(ServerContext*, const shop::Node*, shop::Optionals* out) override {
    out->set_level(1);
    return Status::OK;
  }
};

// Reflection v1 from the program's own descriptors: one file per answer.
class Reflection final : public rv1::ServerReflection::Service {
 public:
  Reflection(Counters& c, std::vector<std::string> services, std::string listError)
      : c_(c), services_(std::move(services)), listError_(std::move(listError)) {}

  Status ServerReflectionInfo(ServerContext*,
                              grpc::ServerReaderWriter<rv1::ServerReflectionResponse, rv1::ServerReflectionRequest>* rw)
      override {
    rv1::ServerReflectionRequest q;
    // The generated pool knows the .proto files compiled into this program, so lookups below need
    // no files on disk.
    const auto* pool = google::protobuf::DescriptorPool::generated_pool();
    while (rw->Read(&q)) {
      rv1::ServerReflectionResponse r;
      *r.mutable_original_request() = q;
      // Errors travel as ordinary answers inside the stream; the call goes on and the client can
      // ask its next question.
      auto fail = [&](grpc::StatusCode code, const std::string& msg) {
        r.mutable_error_response()->set_error_code(int(code));
        r.mutable_error_response()->set_error_message(msg);
      };
      // Sends the file alone, without its imports. A client has to ask for each missing import by
      // file name, and those questions are what FilesAsked returns.
      auto send = [&](const google::protobuf::FileDescriptor* f) {
        google::protobuf::FileDescriptorProto fd;
        f->CopyTo(&fd);
        r.mutable_file_descriptor_response()->add_file_descriptor_proto(fd.SerializeAsString());
      };
      if (q.has_list_services()) {
        if (!listError_.empty()) {
          fail(grpc::StatusCode::INTERNAL, listError_);
        } else {
          for (const auto& s : services_) r.mutable_list_services_response()->add_service()->set_name(s);
        }
      } else if (q.has_file_containing_symbol()) {
        if (const auto* f = pool->FindFileContainingSymbol(q.file_containing_symbol())) {
          send(f);
        } else {
          fail(grpc::StatusCode::NOT_FOUND, "symbol not found: " + q.file_containing_symbol());
        }
      } else if (q.has_file_by_filename()) {
        {
          // Recorded before the lookup, so names that are not found are listed too. The lock
          // covers only the push, not the search or the write.
          std::lock_guard lk(c_.mu);
          c_.files.push_back(q.file_by_filename());
        }
        if (const auto* f = pool->FindFileByName(q.file_by_filename())) {
          send(f);
        } else {
          fail(grpc::StatusCode::NOT_FOUND, "file not found: " + q.file_by_filename());
        }
      } else {
        // Questions about extensions, and requests with no question set, end up here.
        fail(grpc::StatusCode::UNIMPLEMENTED, "not supported");
      }
      if (!rw->Write(r)) break;
    }
    return Status::OK;
  }

 private:
  Counters& c_;
  std::vector<std::string> services_;
  std::string listError_;
};

// Adds the library's reflection plugin to one server only.
class AlphaReflection : public grpc::ServerBuilderOption {
 public:
  void UpdateArguments(grpc::ChannelArguments*) override {}
  // The library's InitProtoReflectionServerBuilderPlugin would register the plugin for every
  // ServerBuilder in the process; an option reaches only the builder it is set on.
  void UpdatePlugins(std::vector<std::unique_ptr<grpc::ServerBuilderPlugin>>* plugins) override {
    plugins->push_back(std::make_unique<grpc::reflection::ProtoServerReflectionPlugin>());
  }
};

}  // namespace

// Member order matters for destruction, which runs from last to first: the server goes before the
// services it holds raw pointers to, and the services go before the counters they refer to.
struct Peer::Impl {
  Counters counters;
  std::unique_ptr<Echo> echo;
  std::unique_ptr<Shapes> shapes;
  std::unique_ptr<Reflection> reflection;
  std::unique_ptr<grpc::Server> server;
  int port = 0;
};

Peer::Peer(Options o) : impl_(std::make_unique<Impl>()) {
  // The library logs every refused hand-shake, which the TLS tests cause on purpose.
  gpr_set_log_function([](gpr_log_func_args*) {});
  grpc::ServerBuilder b;
  std::shared_ptr<grpc::ServerCredentials> creds = grpc::InsecureServerCredentials();
  if (!o.certFile.empty()) {
    grpc::SslServerCredentialsOptions so;
    // The pair is private key first, then certificate chain.
    so.pem_key_cert_pairs.push_back({readFile(o.keyFile), readFile(o.certFile)});
    creds = grpc::SslServerCredentials(so);
  }
  // Port 0 lets the system pick a free port. The number is written to impl_->port during
  // BuildAndStart, so that address must stay valid until then.
  b.AddListeningPort("127.0.0.1:0", creds, &impl_->port);
  std::vector<std::string> names;
  if (o.echo) {
    impl_->echo = std::make_unique<Echo>(impl_->counters);
    impl_->shapes = std::make_unique<Shapes>();
    b.RegisterService(impl_->echo.get());
    b.RegisterService(impl_->shapes.get());
    names = {"shop.Echo", "shop.Shapes"};
  }
  if (o.reflectionV1) {
    names.push_back("grpc.reflection.v1.ServerReflection");
    // Reflection keeps its own copy of names, so the list has to be complete here, including the
    // reflection service itself.
    impl_->reflection = std::make_unique<Reflection>(impl_->counters, names, o.listError);
    b.RegisterService(impl_->reflection.get());
  }
  if (o.reflectionV1Alpha) b.SetOption(std::make_unique<AlphaReflection>());
  impl_->server = b.BuildAndStart();
}

Peer::~Peer() {
  // Running calls get 200 ms to finish; after that gRPC cancels them, which also ends a handler
  // waiting in Slow. Wait then returns once the server has shut down, before Impl is destroyed.
  impl_->server->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(200));
  impl_->server->Wait();
}

int Peer::Port() const { return impl_->port; }
std::string Peer::Address() const { return "127.0.0.1:" + std::to_string(impl_->port); }
int Peer::Calls() const { return impl_->counters.calls; }
int Peer::Cancelled() const { return impl_->counters.cancelled; }
std::vector<std::string> Peer::FilesAsked() const {
  // The copy is made under the lock, since a reflection stream may still be adding names.
  std::lock_guard lk(impl_->counters.mu);
  return impl_->counters.files;
}

}  // namespace corvane::grpcx::testpeer
