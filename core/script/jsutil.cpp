/*
 * Moves text between the engine and UTF-8 strings, and flattens a thrown value into one line.
 * ToText ends in StringToText and SetText in NewText, so each direction has one encoder; false or
 * null means the engine call failed.
 */
#include "core/script/jsutil.h"

#include <js/Conversions.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/String.h>

#include "core/base/utf8.h"

namespace corvane::script::internal {

bool StringToText(JSContext* cx, JSString* s, std::string& out) {
  JS::RootedString str(cx, s);
  size_t len = JS_GetStringLength(str);
  // Each UTF-16 unit takes at most three bytes in UTF-8.
  out.resize(len * 3);
  auto done = JS_EncodeStringToUTF8BufferPartial(cx, str, mozilla::Span<char>(out.data(), out.size()));
  if (!done) return false;
  // The tuple's second number is the bytes written: "é" gets room for three bytes and keeps two.
  out.resize(mozilla::Get<1>(*done));
  return true;
}

bool ToText(JSContext* cx, JS::HandleValue v, std::string& out) {
  // ToString on an object can run script code, which may throw.
  JSString* s = JS::ToString(cx, v);
  return s && StringToText(cx, s, out);
}

JSString* NewText(JSContext* cx, std::string_view s) {
  if (base::ValidUTF8(s)) return JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(s.data(), s.size()));
  std::string valid = base::ToValidUTF8(s);
  return JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(valid.data(), valid.size()));
}

bool SetText(JSContext* cx, JS::MutableHandleValue rval, std::string_view s) {
  JSString* str = NewText(cx, s);
  if (!str) return false;
  rval.setString(str);
  return true;
}

std::string TakeException(JSContext* cx) {
  if (!JS_IsExceptionPending(cx)) return {};
  JS::ExceptionStack stack(cx);
  if (!JS::StealPendingExceptionStack(cx, &stack)) {
    JS_ClearPendingException(cx);
    return {};
  }
  JS::ErrorReportBuilder report(cx);
  // Describing a thrown object may call its own toString, so the final clear also covers whatever
  // that raises.
  if (!report.init(cx, stack, JS::ErrorReportBuilder::WithSideEffects)) {
    JS_ClearPendingException(cx);
    return {};
  }
  std::string text = report.toStringResult() ? report.toStringResult().c_str() : "";
  const JSErrorReport* r = report.report();
  if (r && r->filename && *r->filename) {
    text += " (";
    text += r->filename;
    text += ':';
    text += std::to_string(r->lineno);
    text += ')';
  }
  JS_ClearPendingException(cx);
  return text;
}

}  // namespace corvane::script::internal
