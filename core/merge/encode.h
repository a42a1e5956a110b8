#pragma once
// Writing a value tree back as YAML. Internal to merge.

#include <string>

#include "core/base/error.h"
#include "core/base/yaml.h"
#include "core/merge/tree.h"

namespace corvane::merge {

// The output YAML tree of a value: block mappings and sequences, key and scalar nodes copied
// with their style, tag and comments, null as the scalar "null". Null for absent.
base::yaml::NodePtr toNode(const ValuePtr& v);

// The generic encoding: block style, two spaces, non-ASCII as it is, styles, tags and
// comments as carried. It reads back equal to the tree it was made from.
base::Result<std::string> encode(const base::yaml::NodePtr& root);

// The merged file for a kind: the canonical text of its record when that reads back equal to
// the tree, else the generic encoding; empty for absent or null.
base::Result<std::string> render(const std::string& kind, const ValuePtr& merged);

}  // namespace corvane::merge
