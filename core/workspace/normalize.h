#pragma once
// The canonical form of what the workspace writes: a request never carries empty rows, blocks
// of other request types or stale path variables. None of these changes a nested block it
// was given: a block that needs a change is replaced by a new one, so records that share
// blocks with a workspace snapshot stay safe.

#include <optional>
#include <vector>

#include "core/collection/collection.h"

namespace corvane::workspace {

// The canonical form of one request, in place.
void Normalize(collection::Request& request);

// The house style with out-of-range values clamped and unknown words dropped; none when
// nothing is left to write.
std::optional<collection::Style> NormStyle(const std::optional<collection::Style>& style);

// Where an auth block sits: on a request or folder an absent block inherits, on the
// collection an absent block means no auth.
enum class AuthLevel { Request, Collection };

// The block with only the sub-block of its type; none for an empty type, for "inherit" on a
// request or folder and for "none" on the collection.
std::optional<collection::Auth> normAuth(const std::optional<collection::Auth>& auth, AuthLevel level);
// None when both texts are blank, else the scripts unchanged.
std::optional<collection::Scripts> normScripts(const std::optional<collection::Scripts>& scripts);
// Names trimmed, nameless entries dropped; values and secret marks unchanged.
std::vector<collection::Variable> cleanVars(const std::vector<collection::Variable>& vars);

}  // namespace corvane::workspace
