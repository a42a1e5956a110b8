#pragma once
// The host half of extra HTTP requests and cookie access from scripts.

#include <string>
#include <string_view>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/vars/vars.h"

namespace corvane::script::internal {

// The answer to a send order: {"error": text} or {"response": {...}}.
std::string SendRequest(const base::Context& ctx, const vars::Scope& scope, std::string_view order);

// Cookies of the URL as a JSON object of name to value; empty without a jar or host.
std::string CookieMap(const base::Context& ctx, std::string_view url);

// These fail with an error whose message is a catalogue key, translated when the script reads it.
base::Status CookieSet(const base::Context& ctx, std::string_view url, std::string_view name,
                       std::string_view value);
// An empty name deletes every cookie of the URL's host.
base::Status CookieDelete(const base::Context& ctx, std::string_view url, std::string_view name);

}  // namespace corvane::script::internal
