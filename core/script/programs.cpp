// The built-in programs (the prelude, crypto-js and small helpers): compiled once per
// process, decoded once per script thread; and the thread's cache of compiled scripts and
// prepared globals.
#include "core/script/engine.h"

#include <js/CompilationAndEvaluation.h>
#include <js/GlobalObject.h>
#include <js/SourceText.h>
#include <js/experimental/JSStencil.h>

#include <array>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "core/base/utf8.h"
#include "core/script/engine_parts.h"
#include "core/script/host.h"

namespace corvane::script::internal {

namespace {

constexpr int kPrograms = 3;
// Compiled scripts a thread keeps, and the longest script kept.
constexpr size_t kScriptCache = 8;
constexpr size_t kMaxCachedScript = size_t{1} << 20;

struct CachedScript {
  std::string name, code;
  RefPtr<JS::Stencil> stencil;
};

// The thread's decoded programs; dropped before its context goes.
struct ThreadPrograms {
  std::array<RefPtr<JS::Stencil>, kPrograms> programs;
  // Most recently used first.
  std::deque<CachedScript> scripts;
  // Every run's global lives in this global's zone, so dead runs do not leave a zone each.
  std::unique_ptr<JS::PersistentRootedObject> anchor;
  // The next run's global, made while the thread waited; never used twice. The second has
  // crypto-js loaded and is made while runs on this thread keep asking for it.
  struct Prepared {
    std::unique_ptr<JS::PersistentRootedObject> global, prelude;
  };
  std::array<Prepared, 2> next;
  bool lastCrypto = false;
};
thread_local ThreadPrograms threadPrograms;

extern "C" {
extern const char corvane_script_prelude_start[];
extern const char corvane_script_prelude_end[];
extern const char corvane_script_cryptojs_start[];
extern const char corvane_script_cryptojs_end[];
}

// Compiled once per process; each script thread decodes its own copy of the bytecode.
struct Compiled {
  std::once_flag once;
  std::vector<uint8_t> bytecode;
  bool ok = false;
};

Compiled& compiledFor(const Program& p) {
  static std::array<Compiled, kPrograms> all;
  return all[p.slot];
}

const JSClass kGlobalClass = {
    "global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr};

// crypto-js draws its random words from crypto.getRandomValues.
constexpr std::string_view kCryptoShim =
    "globalThis.crypto = { getRandomValues: function (a) {"
    " for (var i = 0; i < a.length; i++) a[i] = __host.randUint32(); return a; } };";

void nameOptions(JS::CompileOptions& opts, const Program& p, std::string& nameStore) {
  nameStore.assign(p.name);
  opts.setFileAndLine(nameStore.c_str(), 1);
  // Every global runs the same functions again: compiled up front, they are not parsed anew
  // in each global on first call.
  opts.setForceFullParse();
}

void compileOnce(JSContext* cx, const Program& p, Compiled& c) {
  std::string name;
  JS::CompileOptions opts(cx);
  nameOptions(opts, p, name);
  JS::SourceText<mozilla::Utf8Unit> src;
  if (!src.init(cx, p.text.data(), p.text.size(), JS::SourceOwnership::Borrowed)) return;
  RefPtr<JS::Stencil> stencil = JS::CompileGlobalScriptToStencil(cx, opts, src);
  if (!stencil) {
    JS_ClearPendingException(cx);
    return;
  }
  JS::TranscodeBuffer buf;
  if (JS::EncodeStencil(cx, stencil, buf) != JS::TranscodeResult::Ok) {
    JS_ClearPendingException(cx);
    return;
  }
  c.bytecode.assign(buf.begin(), buf.end());
  c.ok = true;
}

RefPtr<JS::Stencil> programStencil(JSContext* cx, const Program& p) {
  RefPtr<JS::Stencil>& slot = threadPrograms.programs[p.slot];
  if (slot) return slot;
  Compiled& c = compiledFor(p);
  std::call_once(c.once, [&] { compileOnce(cx, p, c); });
  std::string name;
  JS::CompileOptions opts(cx);
  nameOptions(opts, p, name);
  if (c.ok) {
    JS::DecodeOptions dopts(opts);
    JS::TranscodeRange range(c.bytecode.data(), c.bytecode.size());
    JS::Stencil* out = nullptr;
    if (JS::DecodeStencil(cx, dopts, range, &out) == JS::TranscodeResult::Ok && out) {
      slot = already_AddRefed<JS::Stencil>(out);
    }
  }
  if (!slot) {
    // No shared bytecode: compile here, which also leaves the reason pending on failure.
    JS::SourceText<mozilla::Utf8Unit> src;
    if (!src.init(cx, p.text.data(), p.text.size(), JS::SourceOwnership::Borrowed)) return nullptr;
    slot = JS::CompileGlobalScriptToStencil(cx, opts, src);
  }
  return slot;
}

JSScript* instantiate(JSContext* cx, JS::Stencil* stencil) {
  JS::InstantiateOptions iopts;
  return JS::InstantiateGlobalStencil(cx, iopts, stencil);
}

// A global with the host object and the run-independent part of the prelude done in it.
bool makeRunGlobal(JSContext* cx, JS::MutableHandleObject global, JS::MutableHandleObject prelude) {
  JS::RealmOptions options;
  if (JSObject* anchor = ZoneAnchor(cx)) {
    options.creationOptions().setNewCompartmentInExistingZone(anchor);
  }
  global.set(JS_NewGlobalObject(cx, &kGlobalClass, nullptr, JS::FireOnNewGlobalHook, options));
  if (!global) return false;
  JSAutoRealm realm(cx, global);
  // Standard classes resolve lazily through the global class on first use.
  if (!DefineHost(cx, global)) return false;
  JS::RootedValue rval(cx);
  if (!ExecuteProgram(cx, PreludeProgram(), &rval)) return false;
  // The prelude hands back its functions for the run.
  if (!rval.isObject()) return false;
  prelude.set(&rval.toObject());
  return true;
}

bool loadCrypto(JSContext* cx) {
  JS::RootedValue rval(cx);
  return ExecuteProgram(cx, CryptoShimProgram(), &rval) && ExecuteProgram(cx, CryptoProgram(), &rval);
}

bool prepare(JSContext* cx, ThreadPrograms::Prepared& slot, bool crypto) {
  JS::RootedObject global(cx);
  JS::RootedObject prelude(cx);
  bool ok = makeRunGlobal(cx, &global, &prelude);
  if (ok && crypto) {
    JSAutoRealm realm(cx, global);
    ok = loadCrypto(cx);
  }
  if (!ok) {
    // The run itself tries again and reports what went wrong.
    JS_ClearPendingException(cx);
    return false;
  }
  slot.global = std::make_unique<JS::PersistentRootedObject>(cx, global);
  slot.prelude = std::make_unique<JS::PersistentRootedObject>(cx, prelude);
  return true;
}

bool prepareNext(JSContext* cx) {
  auto& t = threadPrograms;
  // A global that cannot be made now is left to the run, which reports why.
  if (!t.next[0].global) return prepare(cx, t.next[0], false);
  if (!t.lastCrypto) t.next[1] = {};
  else if (!t.next[1].global) return prepare(cx, t.next[1], true);
  return false;
}

}  // namespace

bool PrepareNext(JSContext* cx) { return prepareNext(cx); }
void DropThreadPrograms() { threadPrograms = ThreadPrograms{}; }

JSObject* ZoneAnchor(JSContext* cx) {
  auto& a = threadPrograms.anchor;
  if (!a) {
    static const JSClass kAnchorClass = {
        "anchor", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr};
    JS::RealmOptions options;
    JSObject* g = JS_NewGlobalObject(cx, &kAnchorClass, nullptr, JS::DontFireOnNewGlobalHook, options);
    if (!g) return nullptr;
    a = std::make_unique<JS::PersistentRootedObject>(cx, g);
  }
  return *a;
}

const Program& PreludeProgram() {
  static const Program p{"prelude.js",
                         std::string_view(corvane_script_prelude_start,
                                          corvane_script_prelude_end - corvane_script_prelude_start),
                         0};
  return p;
}

const Program& CryptoProgram() {
  static const Program p{
      "crypto-js.js",
      std::string_view(corvane_script_cryptojs_start,
                       corvane_script_cryptojs_end - corvane_script_cryptojs_start),
      1};
  return p;
}

const Program& CryptoShimProgram() {
  static const Program p{"crypto-js.js", kCryptoShim, 2};
  return p;
}

bool ExecuteProgram(JSContext* cx, const Program& p, JS::MutableHandleValue rval) {
  RefPtr<JS::Stencil> stencil = programStencil(cx, p);
  if (!stencil) return false;
  JS::RootedScript script(cx, instantiate(cx, stencil));
  return script && JS_ExecuteScript(cx, script, rval);
}

bool EvaluateScript(JSContext* cx, std::string_view name, std::string_view code,
                    JS::MutableHandleValue rval) {
  auto& cache = threadPrograms.scripts;
  RefPtr<JS::Stencil> stencil;
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (it->code == code && it->name == name) {
      stencil = it->stencil;
      if (it != cache.begin()) {
        CachedScript hit = std::move(*it);
        cache.erase(it);
        cache.push_front(std::move(hit));
      }
      break;
    }
  }
  if (!stencil) {
    std::string file(name);
    JS::CompileOptions opts(cx);
    opts.setFileAndLine(file.c_str(), 1);
    // Run again, its functions are called again: compile them now rather than in every global.
    opts.setForceFullParse();
    std::string valid;
    std::string_view text = code;
    if (!base::ValidUTF8(text)) {
      valid = base::ToValidUTF8(text);
      text = valid;
    }
    JS::SourceText<mozilla::Utf8Unit> src;
    if (!src.init(cx, text.data(), text.size(), JS::SourceOwnership::Borrowed)) return false;
    stencil = JS::CompileGlobalScriptToStencil(cx, opts, src);
    if (!stencil) return false;
    if (code.size() <= kMaxCachedScript) {
      cache.push_front({std::string(name), std::string(code), stencil});
      if (cache.size() > kScriptCache) cache.pop_back();
    }
  }
  JS::RootedScript script(cx, instantiate(cx, stencil));
  return script && JS_ExecuteScript(cx, script, rval);
}

bool NewRunGlobal(JSContext* cx, bool crypto, JS::MutableHandleObject global,
                  JS::MutableHandleObject prelude, bool* cryptoLoaded) {
  auto& t = threadPrograms;
  t.lastCrypto = crypto;
  *cryptoLoaded = false;
  for (int kind : {crypto ? 1 : 0, 0}) {
    auto& slot = t.next[kind];
    if (!slot.global) continue;
    global.set(*slot.global);
    prelude.set(*slot.prelude);
    slot = {};
    *cryptoLoaded = kind == 1;
    return true;
  }
  return makeRunGlobal(cx, global, prelude);
}

}  // namespace corvane::script::internal
