/*
 * Gives scripts their way out of the engine: a __host object whose native functions read and write
 * variables, hand over the request and response records, collect tests and logs, and reach cookies
 * and further requests. Structured data crosses as JSON text. The functions hold no state of their
 * own; they find the current run through the context's private pointer, which must be set before a
 * script calls them. Following SpiderMonkey's convention, a function returns true with its result
 * set, or false with an exception pending.
 */
#include "core/script/host.h"

#include <js/PropertyAndElement.h>
#include <js/CallAndConstruct.h>
#include <js/Conversions.h>
#include <js/PropertySpec.h>
#include <jsfriendapi.h>

#include <algorithm>
#include <chrono>

#include "core/base/base64.h"
#include "core/base/random.h"
#include "core/base/utf8.h"
#include "core/i18n/i18n.h"
#include "core/script/bridge.h"
#include "core/script/jsutil.h"
#include "core/script/records.h"
#include "core/vars/vars.h"

namespace corvane::script::internal {

namespace {

constexpr size_t kMaxLogLines = 1000;
// Counted in bytes of UTF-8, not in characters, and without the ellipsis that AddLog appends.
constexpr size_t kMaxLogBytes = 10000;
constexpr int64_t kMaxSleepMs = 30000;

// The pointer is used unchecked, so the context's private data must be a live RunState whenever a
// native below runs.
RunState& state(JSContext* cx) { return *static_cast<RunState*>(JS_GetContextPrivate(cx)); }

// The i-th argument as text; a missing one is the empty text.
bool arg(JSContext* cx, const JS::CallArgs& args, unsigned i, std::string& out) {
  out.clear();
  if (i >= args.length()) return true;
  return ToText(cx, args[i], out);
}

// Returns false so that a native can end with it directly. The message goes through "%s" because a
// percent sign in it would otherwise be read as a format directive.
bool throwText(JSContext* cx, const std::string& message) {
  JS_ReportErrorUTF8(cx, "%s", message.c_str());
  return false;
}

// The scope "variables" searches the layers through Scope(), while another name reads that one
// layer alone. A variable that is not set gives null, which keeps it distinct from one set to the
// empty text.
bool hostGet(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  std::string scope, name;
  if (!arg(cx, args, 0, scope) || !arg(cx, args, 1, name)) return false;
  RunState& st = state(cx);
  std::optional<std::string> v;
  if (scope == "variables") {
    v = st.vars->Scope().Get(name);
  } else {
    const Map& m = st.vars->layer(scope).Values;
    if (auto it = m.find(name); it != m.end()) v = it->second;
  }
  if (!v) {
    args.rval().setNull();
    return true;
  }
  return SetText(cx, args.rval(), *v);
}

bool hostSet(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  std::string scope, name, value;
  if (!arg(cx, args, 0, scope) || !arg(cx, args, 1, name) || !arg(cx, args, 2, value)) {
    return false;
  }
  args.rval().setUndefined();
  // Iteration data is read-only to scripts: set, unset and clear ignore it without an error.
  if (scope == "iterationData") return true;
  Layer& l = state(cx).vars->layer(scope);
  l.Values[name] = std::move(value);
  l.Changed = true;
  return true;
}

bool hostUnset(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  std::string scope, name;
  if (!arg(cx, args, 0, scope) || !arg(cx, args, 1, name)) return false;
  args.rval().setUndefined();
  if (scope == "iterationData") return true;
  Layer& l = state(cx).vars->layer(scope);
  if (auto it = l.Values.find(name); it != l.Values.end()) l.Values.erase(it);
  // Set even when the name was not there, so Changed means that the script touched the layer, not
  // that its content differs.
  l.Changed = true;
  return true;
}

bool hostClear(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  std::string scope;
  if (!arg(cx, args, 0, scope)) return false;
  args.rval().setUndefined();
  if (scope == "iterationData") return true;
  Layer& l = state(cx).vars->layer(scope);
  l.Values = Map{};
  l.Changed = true;
  return true;
}

bool hostAll(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  std::string scope;
  if (!arg(cx, args, 0, scope)) return false;
  Vars& v = *state(cx).vars;
  if (scope != "variables") return SetText(cx, args.rval(), MapJSON(v.layer(scope).Values));
  // Later copies overwrite, so the result agrees with lookups through the scope.
  Map merged;
  // With a = 1 in the globals and a = 2 in the environment, the script sees a = 2. The order of
  // the calls below is thus the order of precedence, lowest first.
  auto copy = [&merged](const Map& m) {
    for (const auto& [k, val] : m) merged[k] = val;
  };
  copy(v.Globals.Values);
  copy(v.Collection.Values);
  if (v.Folder) copy(*v.Folder);
  copy(v.Environment.Values);
  copy(v.IterationData.Values);
  copy(v.Local.Values);
  return SetText(cx, args.rval(), MapJSON(merged));
}

bool hostReplace(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  std::string text;
  if (!arg(cx, args, 0, text)) return false;
  return SetText(cx, args.rval(), state(cx).vars->Scope().Resolve(text));
}

bool hostRequest(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  return SetText(cx, args.rval(), state(cx).requestJSON);
}

bool hostResponse(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  return SetText(cx, args.rval(), state(cx).responseJSON);
}

bool hostInfo(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  return SetText(cx, args.rval(), state(cx).infoJSON);
}

bool hostTest(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  TestResult t;
  if (!arg(cx, args, 0, t.Name) || !arg(cx, args, 2, t.Error)) return false;
  // A call without a second argument counts as failed. A skipped test arrives as passed with the
  // error "skipped"; a failed test whose error happens to be that word stays a failure and keeps
  // its text.
  t.Passed = argc > 1 && JS::ToBoolean(args[1]);
  if (t.Passed && t.Error == "skipped") {
    t.Skip = true;
    t.Error.clear();
  }
  state(cx).result->Tests.push_back(std::move(t));
  args.rval().setUndefined();
  return true;
}

bool hostLog(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  std::string level, text;
  if (!arg(cx, args, 0, level) || !arg(cx, args, 1, text)) return false;
  AddLog(state(cx), std::move(level), std::move(text));
  args.rval().setUndefined();
  return true;
}

bool hostSendRequest(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  std::string order;
  if (!arg(cx, args, 0, order)) return false;
  RunState& st = state(cx);
  return SetText(cx, args.rval(), SendRequest(*st.ctx, st.vars->Scope(), order));
}

bool hostCookies(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  std::string url;
  if (!arg(cx, args, 0, url)) return false;
  RunState& st = state(cx);
  return SetText(cx, args.rval(), CookieMap(*st.ctx, st.vars->Scope().Resolve(url)));
}

bool throwCatalogue(JSContext* cx, const base::Error& e);

bool hostCookieSet(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  std::string url, name, value;
  if (!arg(cx, args, 0, url) || !arg(cx, args, 1, name) || !arg(cx, args, 2, value)) {
    return false;
  }
  RunState& st = state(cx);
  args.rval().setUndefined();
  // Variables are resolved in the URL here, while name and value are passed on as the script wrote
  // them.
  if (auto s = CookieSet(*st.ctx, st.vars->Scope().Resolve(url), name, value); !s) {
    return throwCatalogue(cx, s.error());
  }
  return true;
}

bool hostCookieUnset(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  std::string url, name;
  if (!arg(cx, args, 0, url) || !arg(cx, args, 1, name)) return false;
  RunState& st = state(cx);
  args.rval().setUndefined();
  if (auto s = CookieDelete(*st.ctx, st.vars->Scope().Resolve(url), name); !s) {
    return throwCatalogue(cx, s.error());
  }
  return true;
}

bool hostCookieClear(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  std::string url;
  if (!arg(cx, args, 0, url)) return false;
  RunState& st = state(cx);
  args.rval().setUndefined();
  if (auto s = CookieDelete(*st.ctx, st.vars->Scope().Resolve(url), ""); !s) {
    return throwCatalogue(cx, s.error());
  }
  return true;
}

bool hostUUID(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  return SetText(cx, args.rval(), vars::UUID());
}

bool hostRandUint32(JSContext*, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  args.rval().setNumber(base::RandomUint32());
  return true;
}

bool hostSleep(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  double ms = 0;
  if (argc > 0 && !JS::ToNumber(cx, args[0], &ms)) return false;
  args.rval().setUndefined();
  // Written as a negation so that NaN, for which each comparison is false, returns at once
  // together with zero and negative numbers.
  if (!(ms > 0)) return true;
  // The limit is applied while the value is still a double, since converting Infinity or a huge
  // number to int64_t is undefined. 60000 becomes 30000, and a fraction is cut, so 1.9 waits 1 ms.
  auto wait = std::chrono::milliseconds(static_cast<int64_t>(std::min<double>(ms, kMaxSleepMs)));
  state(cx).ctx->Sleep(wait);
  return true;
}

bool hostBtoa(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  std::string text;
  if (!arg(cx, args, 0, text)) return false;
  return SetText(cx, args.rval(), base::Base64Encode(text));
}

bool hostAtob(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  std::string text;
  if (!arg(cx, args, 0, text)) return false;
  auto bytes = base::Base64Decode(text);
  if (!bytes) return throwText(cx, bytes.error().message());
  return SetText(cx, args.rval(), *bytes);
}

// The numbers only set each function's length property in JavaScript; they enforce nothing, which
// is why arg() handles missing arguments. JS_FS_END must stay last, as JS_DefineFunctions reads
// until it.
const JSFunctionSpec kHostFunctions[] = {
    JS_FN("get", hostGet, 2, 0),
    JS_FN("set", hostSet, 3, 0),
    JS_FN("unset", hostUnset, 2, 0),
    JS_FN("clear", hostClear, 1, 0),
    JS_FN("all", hostAll, 1, 0),
    JS_FN("replace", hostReplace, 1, 0),
    JS_FN("request", hostRequest, 0, 0),
    JS_FN("response", hostResponse, 0, 0),
    JS_FN("info", hostInfo, 0, 0),
    JS_FN("test", hostTest, 3, 0),
    JS_FN("log", hostLog, 2, 0),
    JS_FN("sendRequest", hostSendRequest, 1, 0),
    JS_FN("cookies", hostCookies, 1, 0),
    JS_FN("cookieSet", hostCookieSet, 3, 0),
    JS_FN("cookieUnset", hostCookieUnset, 2, 0),
    JS_FN("cookieClear", hostCookieClear, 1, 0),
    JS_FN("uuid", hostUUID, 0, 0),
    JS_FN("randUint32", hostRandUint32, 0, 0),
    JS_FN("sleep", hostSleep, 1, 0),
    JS_FN("btoa", hostBtoa, 1, 0),
    JS_FN("atob", hostAtob, 1, 0),
    JS_FS_END,
};

// The message of a catalogue error is looked up each time it is read, so a script that keeps
// the error sees it in the language current at that moment.
bool catalogueMessage(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  // Slot 0 of the getter holds the catalogue key that throwCatalogue stored there.
  JS::RootedValue key(cx, js::GetFunctionNativeReserved(&args.callee(), 0));
  std::string k;
  if (!ToText(cx, key, k)) return false;
  return SetText(cx, args.rval(), i18n::T(k));
}

// Throws an Error whose message is a getter rather than a fixed text. It returns false on each
// path: if building the error fails, the exception from that failure is left pending instead.
bool throwCatalogue(JSContext* cx, const base::Error& e) {
  JS::RootedObject global(cx, JS::CurrentGlobalOrNull(cx));
  JS::RootedValue ctor(cx);
  JS::RootedObject made(cx);
  // Built by the realm's own Error, so instanceof works in the script. Without arguments the
  // constructor adds no message of its own; the getter is defined on the object afterwards.
  if (!JS_GetProperty(cx, global, "Error", &ctor) ||
      !JS::Construct(cx, ctor, JS::HandleValueArray::empty(), &made)) {
    return false;
  }
  JS::RootedValue exn(cx, JS::ObjectValue(*made));
  JS::RootedObject err(cx, &exn.toObject());
  JSFunction* fn = js::NewFunctionWithReserved(cx, catalogueMessage, 0, 0, "message");
  if (!fn) return false;
  // Rooted before SetText, which allocates a string and may therefore trigger a collection that
  // frees or moves the function.
  JS::RootedObject getter(cx, JS_GetFunctionObject(fn));
  JS::RootedValue key(cx);
  if (!SetText(cx, &key, e.message())) return false;
  js::SetFunctionNativeReserved(getter, 0, key);
  if (!JS_DefineProperty(cx, err, "message", getter, nullptr, JSPROP_ENUMERATE)) return false;
  JS_SetPendingException(cx, exn);
  return false;
}

}  // namespace

void AddLog(RunState& st, std::string level, std::string text) {
  // Beyond the limit further lines are dropped silently; the count lasts as long as the RunState.
  if (st.logLines >= kMaxLogLines) return;
  ++st.logLines;
  if (text.size() > kMaxLogBytes) {
    // Cut at a character boundary so the kept part stays valid UTF-8.
    size_t cut = kMaxLogBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    // If a three-byte character starts at byte 9999, byte 10000 is a continuation byte, so the cut
    // moves back to 9999 and the character is dropped whole.
    text.resize(cut);
    text += "\u2026";
  }
  st.result->Logs.push_back({std::move(level), std::move(text)});
}

// Touches no RunState, so a global can be prepared while the thread is idle; the functions look up
// the run only when called.
bool DefineHost(JSContext* cx, JS::HandleObject global) {
  JS::RootedObject host(cx, JS_NewPlainObject(cx));
  if (!host || !JS_DefineFunctions(cx, host, kHostFunctions)) return false;
  return JS_DefineProperty(cx, global, "__host", host, JSPROP_ENUMERATE);
}

}  // namespace corvane::script::internal
