// The descriptors of one call and the method lookup.

#include <google/protobuf/compiler/importer.h>

#include "core/grpcx/internal.h"
#include "core/i18n/i18n.h"

namespace corvane::grpcx::internal {

// Defaulted here and not in the header, which only declares Importer, SourceTree and
// MultiFileErrorCollector. Destroying the unique_ptr members needs the complete types.
registry::registry() = default;
registry::~registry() = default;

// "/shop.Echo/Unary", "shop.Echo/Unary" and "shop.Echo.Unary" all give service "shop.Echo" and
// method "Unary". A slash takes precedence over dots. A name with neither is taken as a service
// with an empty method name.
base::Result<const pb::MethodDescriptor*> registry::method(std::string_view name) const {
  if (name.starts_with('/')) name.remove_prefix(1);
  std::string_view service = name, short_;
  if (auto slash = name.find('/'); slash != std::string_view::npos) {
    service = name.substr(0, slash);
    short_ = name.substr(slash + 1);
  } else if (auto dot = name.rfind('.'); dot != std::string_view::npos && dot != 0) {
    service = name.substr(0, dot);
    short_ = name.substr(dot + 1);
  }
  for (const pb::ServiceDescriptor* s : services) {
    if (s->full_name() != service) continue;
    for (int i = 0; i < s->method_count(); i++) {
      if (s->method(i)->name() == short_) return s->method(i);
    }
    return base::Fail(i18n::Errorf("метод %s не найден в %s", short_, service).WithKind(base::ErrorKind::NotFound));
  }
  return base::Fail(i18n::Errorf("сервис %s не найден", service).WithKind(base::ErrorKind::NotFound));
}

// Types compiled into the program come from the generated factory, types loaded at run time from
// this registry's own. The caller owns the message, but one made by the own factory must not
// outlive the registry.
std::unique_ptr<pb::Message> registry::newMessage(const pb::Descriptor* type) const {
  const pb::Message* proto = type->file()->pool() == pb::DescriptorPool::generated_pool()
                                 ? pb::MessageFactory::generated_factory()->GetPrototype(type)
                                 : factory->GetPrototype(type);
  return std::unique_ptr<pb::Message>(proto->New());
}

base::Result<std::shared_ptr<registry>> load(const base::Context& ctx, ClientConn& conn, const Target& t) {
  // With .proto files given, the connection is not used at all.
  if (!t.ProtoFiles.empty()) return fromProtoFiles(t);
  return fromReflection(ctx, conn, t);
}

}  // namespace corvane::grpcx::internal
