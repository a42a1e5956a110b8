#pragma once
// Small conversions between engine values and our UTF-8 texts.

#include <string>
#include <string_view>

#include <jsapi.h>

namespace corvane::script::internal {

// The value converted with the language's ToString, as UTF-8 (lone surrogates replaced).
bool ToText(JSContext* cx, JS::HandleValue v, std::string& out);
bool StringToText(JSContext* cx, JSString* s, std::string& out);
// A new engine string from UTF-8; invalid bytes are replaced first.
JSString* NewText(JSContext* cx, std::string_view s);
bool SetText(JSContext* cx, JS::MutableHandleValue rval, std::string_view s);

// The pending exception as text with the place it was thrown; clears it. Empty when there is
// none or it cannot be described.
std::string TakeException(JSContext* cx);

}  // namespace corvane::script::internal
