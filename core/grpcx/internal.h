#pragma once
// What the package's files share: the address rule, the connection, the descriptors of one
// call and the JSON conversion of messages.

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor_database.h>
#include <google/protobuf/dynamic_message.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/grpcx/grpcx.h"
#include "core/grpcx/h2.h"

namespace google::protobuf::compiler {
class Importer;
class SourceTree;
class MultiFileErrorCollector;
}  // namespace google::protobuf::compiler

namespace corvane::grpcx::internal {

namespace pb = google::protobuf;

struct Address {
  std::string addr;  // host:port
  bool tls = false;
};
Address addr(const Target& t);

// A connection that dials on its first stream.
std::shared_ptr<ClientConn> dial(const Target& t);

// The metadata a context carries for outgoing calls.
struct OutgoingMD {
  MD pairs;
};
base::Context withMD(const base::Context& ctx, const Target& t);
MD outgoingMD(const base::Context& ctx);

// Descriptors loaded for one call; sessions keep it as long as they live.
struct registry {
  // Owners, destroyed in reverse order: messages' factory before the pools it reads.
  std::unique_ptr<pb::compiler::SourceTree> tree;
  std::unique_ptr<pb::compiler::MultiFileErrorCollector> errors;
  std::unique_ptr<pb::compiler::Importer> importer;
  std::unique_ptr<pb::SimpleDescriptorDatabase> db;
  std::unique_ptr<pb::DescriptorPool::ErrorCollector> poolErrors;
  std::unique_ptr<pb::DescriptorPool> pool;
  std::unique_ptr<pb::DynamicMessageFactory> factory;

  std::vector<const pb::FileDescriptor*> files;
  std::vector<const pb::ServiceDescriptor*> services;

  registry();
  ~registry();
  base::Result<const pb::MethodDescriptor*> method(std::string_view name) const;
  std::unique_ptr<pb::Message> newMessage(const pb::Descriptor* type) const;
};

base::Result<std::shared_ptr<registry>> load(const base::Context& ctx, ClientConn& conn, const Target& t);
base::Result<std::shared_ptr<registry>> fromProtoFiles(const Target& t);
base::Result<std::shared_ptr<registry>> fromReflection(const base::Context& ctx, ClientConn& conn, const Target& t);

// splitPath: folder and file name, "\" read as "/"; a bare name has the folder ".".
std::pair<std::string, std::string> splitPath(std::string_view path);
// The name a .proto file is compiled under, and the import folders in search order.
std::string compileName(std::string_view path, const std::vector<std::string>& importPaths);
std::vector<std::string> importFolders(const Target& t);

// JSON text to a new message of the type (blank text: the empty message).
base::Result<std::unique_ptr<pb::Message>> fromJSON(const registry& reg, const pb::Descriptor* type,
                                                    std::string_view json);
// A message as stable, indented JSON: unset fields written out, map members in key order.
base::Result<std::string> toJSON(const pb::Message& m);

// Open, checking the first message against the input type before the stream opens, so a
// message that does not fit never reaches the server.
base::Result<std::unique_ptr<Session>> openChecked(const base::Context& ctx, const Target& target,
                                                   std::string_view method, const std::string_view* first);

// The sample value of a message type or field, as JSON text in byte order of keys.
std::string sampleJSON(const pb::Descriptor* type);

}  // namespace corvane::grpcx::internal
