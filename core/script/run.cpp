// Run: one script in a fresh global on a script thread.

#include <js/CallAndConstruct.h>
#include <js/GlobalObject.h>
#include <js/Initialization.h>
#include <js/PropertyAndElement.h>
#include <jsfriendapi.h>

#include <chrono>
#include <optional>

#include "core/base/text.h"
#include "core/base/timeutil.h"
#include "core/i18n/i18n.h"
#include "core/script/engine.h"
#include "core/script/host.h"
#include "core/script/jsutil.h"
#include "core/script/records.h"
#include "core/script/script.h"

namespace corvane::script {

namespace {

using namespace std::chrono_literals;
using internal::RunState;
using internal::Stop;

constexpr auto kDefaultTimeout = 10s;

class Runner {
 public:
  Runner(JSContext* cx, RunState& st, std::string_view name, base::Clock::duration timeout)
      : cx_(cx), st_(st), name_(name), timeout_(timeout) {}

  // The reason an evaluation failed, in the run's error wording.
  std::string reason() {
    switch (st_.stop.load()) {
      case Stop::kTimeout:
        JS_ClearPendingException(cx_);
        return i18n::Tf("скрипт выполнялся дольше %s и был остановлен",
                        base::FormatDuration(std::chrono::duration_cast<base::Duration>(timeout_)));
      case Stop::kCancelled:
        JS_ClearPendingException(cx_);
        return i18n::T("выполнение отменено");
      case Stop::kMemory:
        JS_ClearPendingException(cx_);
        return i18n::Tf("скрипт занял больше %d МиБ памяти и был остановлен",
                        internal::RunMemoryLimit() >> 20);
      case Stop::kNone:
        break;
    }
    std::string text = internal::TakeException(cx_);
    return text.empty() ? i18n::T("интерпретатор остановил скрипт") : text;
  }

  // Runs one evaluation and the promise jobs it queued. Once the run was stopped from
  // outside, every later evaluation fails at once.
  template <class F>
  bool step(F&& f) {
    if (st_.stop.load() != Stop::kNone) return false;
    bool ok = f();
    if (ok) {
      js::RunJobs(cx_);
      // A failed job has no caller to report to.
      JS_ClearPendingException(cx_);
    }
    return ok && st_.stop.load() == Stop::kNone;
  }

  // Runs the script's code, or a built-in program.
  bool eval(std::string_view file, std::string_view code) {
    JS::RootedValue rval(cx_);
    return step([&] { return internal::EvaluateScript(cx_, file, code, &rval); });
  }
  bool exec(const internal::Program& p) {
    JS::RootedValue rval(cx_);
    return step([&] { return internal::ExecuteProgram(cx_, p, &rval); });
  }
  // Calls one of the prelude's functions; a text result goes to out.
  bool call(JS::HandleObject prelude, internal::PreludePart part, std::string* out = nullptr) {
    JS::RootedValue rval(cx_);
    return step([&] {
      JS::RootedValue fn(cx_);
      JS::RootedObject global(cx_, JS::CurrentGlobalOrNull(cx_));
      if (!JS_GetElement(cx_, prelude, part, &fn) ||
          !JS_CallFunctionValue(cx_, global, fn, JS::HandleValueArray::empty(), &rval)) {
        return false;
      }
      if (out && !(rval.isString() && internal::StringToText(cx_, rval.toString(), *out))) {
        return false;
      }
      return true;
    });
  }

  void fail(std::string_view sep) {
    st_.result->Errors.push_back(std::string(name_) + std::string(sep) + reason());
  }

  void run(std::string_view code, Request& request) {
    bool crypto = code.find("CryptoJS") != std::string_view::npos ||
                  code.find("crypto-js") != std::string_view::npos;
    bool cryptoLoaded = false;
    JS::RootedObject global(cx_);
    JS::RootedObject prelude(cx_);
    if (!internal::NewRunGlobal(cx_, crypto, &global, &prelude, &cryptoLoaded)) {
      // The reason is read in the realm it was raised in, when the global was made at all.
      std::optional<JSAutoRealm> in;
      if (global) in.emplace(cx_, global);
      fail(": ");
      return;
    }
    JSAutoRealm realm(cx_, global);

    if (crypto && !cryptoLoaded) {
      bool ok = exec(internal::CryptoShimProgram()) && exec(internal::CryptoProgram());
      if (!ok) fail(": crypto-js: ");
    }

    if (!call(prelude, internal::kStartRun)) {
      fail(": ");
      return;
    }
    if (!eval(name_, code)) fail(": ");

    std::string text;
    if (call(prelude, internal::kLegacyTests, &text)) {
      if (auto tests = internal::DecodeLegacyTests(text)) {
        for (auto& [key, passed] : *tests) {
          TestResult t{key, passed, {}, false};
          if (!passed) t.Error = "tests[\"" + key + "\"] = false";
          st_.result->Tests.push_back(std::move(t));
        }
      }
    } else {
      JS_ClearPendingException(cx_);
    }
    if (call(prelude, internal::kRequestOut, &text)) {
      // The record as it went in stands for the request unchanged.
      bool unchanged = text == st_.requestJSON && st_.requestValid;
      if (!unchanged) {
        if (auto r = internal::DecodeRequest(text)) request = std::move(*r);
      }
    } else {
      JS_ClearPendingException(cx_);
    }
  }

 private:
  JSContext* cx_;
  RunState& st_;
  std::string_view name_;
  base::Clock::duration timeout_;
};

}  // namespace

Result Run(const base::Context& ctx, std::string_view name, std::string_view code, Vars& vars,
           Request& request, const Response* response, const Info& info,
           base::Clock::duration timeout) {
  Result result;
  if (base::TrimSpace(code).empty()) return result;
  if (ctx.Done()) {
    result.Errors.push_back(i18n::Tf("%s: выполнение отменено", name));
    return result;
  }
  if (timeout <= base::Clock::duration::zero()) timeout = kDefaultTimeout;

  RunState st;
  st.ctx = &ctx;
  st.vars = &vars;
  st.result = &result;
  // The records are written while the script thread wakes up.
  auto records = [&] {
    st.requestJSON = internal::RequestJSON(request);
    st.requestValid = internal::ValidRequest(request);
    if (response) st.responseJSON = internal::ResponseJSON(*response);
    st.infoJSON = internal::InfoJSON(info);
  };
  internal::OnScriptThread([&](JSContext* cx) {
    JS_SetContextPrivate(cx, &st);
    {
      internal::Watch watch(cx, &st, ctx, base::Clock::now() + timeout);
      Runner(cx, st, name, timeout).run(code, request);
    }
    JS_SetContextPrivate(cx, nullptr);
    JS_ClearPendingException(cx);
    // Give a runaway's memory back now rather than at some later run's collection.
    if (st.stop.load() == Stop::kMemory) JS_GC(cx);
  }, records);
  return result;
}

}  // namespace corvane::script
