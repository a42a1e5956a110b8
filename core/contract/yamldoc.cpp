#include "core/contract/load.h"
namespace corvane::contract {
base::Result<Value> parseYAML(std::string_view) { return base::Fail(base::Error("yaml")); }
}
