// One open stream for one method, with messages written and read as JSON.

#include <algorithm>
#include <mutex>

#include "core/i18n/i18n.h"
#include "core/grpcx/internal.h"

namespace corvane::grpcx {

using internal::ClientConn;
using internal::registry;

// md points into the descriptors that reg owns, so reg must stay as long as the session. Members
// are destroyed in reverse order, so the stream goes before the registry and the connection.
struct Session::Impl {
  std::shared_ptr<ClientConn> conn;
  std::shared_ptr<registry> reg;
  const google::protobuf::MethodDescriptor* md = nullptr;
  std::unique_ptr<internal::Stream> cs;
  base::Canceller cancel;
  std::once_flag once;
  std::mutex mu;  // the send lock: sends and the half-close never overlap
};

Session::Session(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Session::~Session() { Close(); }

namespace internal {

// The order is load, find the method, check the first message, open the stream. No Session exists
// until the end, so each failure has to close the connection itself.
base::Result<std::unique_ptr<Session>> openChecked(const base::Context& ctx, const Target& target,
                                                   std::string_view method, const std::string_view* first) {
  auto impl = std::make_unique<Session::Impl>();
  impl->conn = internal::dial(target);
  auto reg = internal::load(ctx, *impl->conn, target);
  if (!reg) {
    impl->conn->Close();
    return base::Fail(reg.error());
  }
  impl->reg = *reg;
  auto md = impl->reg->method(method);
  if (!md) {
    impl->conn->Close();
    return base::Fail(md.error());
  }
  impl->md = *md;
  // The message is only checked here and then dropped; the caller still has to send it.
  if (first) {
    if (auto msg = fromJSON(*impl->reg, impl->md->input_type(), *first); !msg) {
      impl->conn->Close();
      return base::Fail(msg.error());
    }
  }
  // A context of its own lets Close stop this stream without cancelling the caller's. The metadata
  // is added to the plain ctx here; the reflection load adds it separately for its own stream, so
  // no pair is doubled.
  auto [sctx, cancel] = base::WithCancel(internal::withMD(ctx, target));
  impl->cancel = cancel;
  std::string path = "/" + impl->md->service()->full_name() + "/" + impl->md->name();
  auto cs = impl->conn->NewStream(sctx, path, internal::outgoingMD(sctx));
  if (!cs) {
    cancel();
    impl->conn->Close();
    return base::Fail(cs.error());
  }
  impl->cs = std::move(*cs);
  return std::make_unique<Session>(std::move(impl));
}

}  // namespace internal

base::Result<std::unique_ptr<Session>> Open(const base::Context& ctx, const Target& target, std::string_view method) {
  return internal::openChecked(ctx, target, method, nullptr);
}

base::Status Session::Send(std::string_view json) {
  // The conversion runs before the lock is taken. A message that does not fit touches neither the
  // stream nor other senders, and the session stays usable.
  auto msg = internal::fromJSON(*impl_->reg, impl_->md->input_type(), json);
  if (!msg) return base::Fail(msg.error());
  std::string bytes = (*msg)->SerializeAsString();
  std::lock_guard lk(impl_->mu);
  return impl_->cs->Send(bytes);
}

// Takes no lock, so a Recv that waits for the server does not hold up Send or CloseSend on the
// same session.
base::Result<std::string> Session::Recv() {
  auto bytes = impl_->cs->Recv();
  if (!bytes) return base::Fail(bytes.error());
  auto msg = impl_->reg->newMessage(impl_->md->output_type());
  if (!msg->ParsePartialFromString(*bytes)) {  // missing required fields are reported by toJSON
    return base::Fail(i18n::Errorf("ответ не разбирается как %s", impl_->md->output_type()->full_name())
                          .WithKind(base::ErrorKind::InvalidInput));
  }
  auto text = internal::toJSON(*msg);
  if (!text) return base::Fail(text.error());
  return stableJSON(*text);
}

namespace {

// Names in byte order; the values of one name keep their order.
MD mdPairs(MD md) {
  std::stable_sort(md.begin(), md.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return md;
}

}  // namespace

MD Session::Headers() { return mdPairs(impl_->cs->Headers()); }

MD Session::Trailers() { return mdPairs(impl_->cs->Trailers()); }

base::Status Session::CloseSend() {
  // Waits for a Send in progress, so the half-close cannot cut into a message.
  std::lock_guard lk(impl_->mu);
  return impl_->cs->CloseSend();
}

void Session::Close() {
  // The destructor calls Close again after an explicit one, hence the once flag. The send lock is
  // left alone, so Close can also break off a Send that holds it. Cancelling comes first and ends
  // a blocked Recv with CANCELED.
  std::call_once(impl_->once, [this] {
    impl_->cancel();
    impl_->conn->Close();
  });
}

bool Session::ClientStreaming() const { return impl_->md->client_streaming(); }
bool Session::ServerStreaming() const { return impl_->md->server_streaming(); }

}  // namespace corvane::grpcx
