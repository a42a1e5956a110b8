// Descriptors compiled from the user's .proto files. The well-known types come from the
// descriptors built into the program, so they need no files on disk.

#include <google/protobuf/compiler/importer.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <deque>

#include "core/i18n/i18n.h"
#include "core/grpcx/internal.h"

namespace corvane::grpcx::internal {

namespace {

// Files from the import folders; "google/protobuf/..." files from the built-in descriptors,
// written back as .proto text.
class SourceTree : public pb::compiler::SourceTree {
 public:
  // Every folder is mapped to the empty virtual path, so a name is tried in the folders in the
  // order given and the first folder that has the file wins.
  explicit SourceTree(const std::vector<std::string>& folders) {
    for (const auto& f : folders) disk_.MapPath("", f);
  }
  pb::io::ZeroCopyInputStream* Open(const std::string& filename) override {
    // The built-in descriptor is asked first. A google/protobuf file in the user's folders is read
    // only when the program has no descriptor under that name.
    if (filename.starts_with("google/protobuf/")) {
      if (const pb::FileDescriptor* f = pb::DescriptorPool::generated_pool()->FindFileByName(filename)) {
        // ArrayInputStream reads the buffer without copying it, so the text must outlive the
        // stream. A deque does not move its elements when it grows at the end, so texts handed out
        // earlier stay valid.
        const std::string& text = texts_.emplace_back(f->DebugString());
        return new pb::io::ArrayInputStream(text.data(), int(text.size()));
      }
    }
    return disk_.Open(filename);
  }
  std::string GetLastErrorMessage() override { return disk_.GetLastErrorMessage(); }

 private:
  pb::compiler::DiskSourceTree disk_;
  std::deque<std::string> texts_;
};

class Errors : public pb::compiler::MultiFileErrorCollector {
 public:
  void AddError(const std::string& file, int line, int column, const std::string& message) override {
    if (!text.empty()) text += "; ";
    text += line < 0 ? file + ": " + message
                     : file + ":" + std::to_string(line + 1) + ":" + std::to_string(column + 1) + ": " + message;
  }
  std::string text;
};

}  // namespace

std::pair<std::string, std::string> splitPath(std::string_view path) {
  std::string p(path);
  for (char& c : p) c = c == '\\' ? '/' : c;
  auto slash = p.rfind('/');
  if (slash == std::string::npos) return {".", p};
  return {p.substr(0, slash), p.substr(slash + 1)};
}

std::string compileName(std::string_view path, const std::vector<std::string>& importPaths) {
  // The first matching folder wins, not the longest. The slash at the end of the prefix keeps
  // "/c/protos" from matching "/c/protos2/x.proto".
  for (std::string prefix : importPaths) {
    if (prefix.ends_with('/')) prefix.pop_back();
    prefix += '/';
    if (path.starts_with(prefix)) return std::string(path.substr(prefix.size()));
  }
  return splitPath(path).second;
}

// Import paths go before the files' own folders, so a name that compileName cut relative to an
// import path is looked for there first. The own folders serve the bare names.
std::vector<std::string> importFolders(const Target& t) {
  std::vector<std::string> out = t.ImportPaths;
  for (const auto& f : t.ProtoFiles) out.push_back(splitPath(f).first);
  return out;
}

base::Result<std::shared_ptr<registry>> fromProtoFiles(const Target& t) {
  for (const auto& p : t.ProtoFiles) {
    if (p.find('\0') != std::string::npos) {
      return base::Fail(i18n::Errorf("ошибка в .proto: %w", base::Error(i18n::Tf("путь %q содержит нулевой байт", p)))
                            .WithKind(base::ErrorKind::InvalidInput));
    }
  }
  auto reg = std::make_shared<registry>();
  auto errors = std::make_unique<Errors>();
  // The registry takes the collector under its base type, which has no text. This pointer keeps
  // the text readable and is valid as long as reg lives.
  Errors* errs = errors.get();
  reg->tree = std::make_unique<SourceTree>(importFolders(t));
  reg->errors = std::move(errors);
  reg->importer = std::make_unique<pb::compiler::Importer>(reg->tree.get(), reg->errors.get());
  reg->factory = std::make_unique<pb::DynamicMessageFactory>(reg->importer->pool());
  std::vector<const pb::FileDescriptor*> compiled;
  // All files are compiled before the errors are looked at, so one failure can report the problems
  // of several files.
  for (const auto& p : t.ProtoFiles) compiled.push_back(reg->importer->Import(compileName(p, t.ImportPaths)));
  if (!errs->text.empty()) {
    return base::Fail(i18n::Errorf("ошибка в .proto: %w", base::Error(errs->text)).WithKind(base::ErrorKind::InvalidInput));
  }
  for (const pb::FileDescriptor* f : compiled) {
    // A path listed twice gives the same descriptor twice; it is taken once so that its services
    // are not doubled. Files that are merely imported add no services.
    if (!f || std::find(reg->files.begin(), reg->files.end(), f) != reg->files.end()) continue;
    reg->files.push_back(f);
    for (int i = 0; i < f->service_count(); i++) reg->services.push_back(f->service(i));
  }
  return reg;
}

}  // namespace corvane::grpcx::internal
