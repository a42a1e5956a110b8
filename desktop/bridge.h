#pragma once
// The bridge: one table from method name to handler, shared by the window and the tests.
//
// A handler takes the call's positional arguments (a JSON array) and gives a Reply: the
// result as JSON text, or the error's text (translated, or one of the plain codes). Members
// of App are bound with Bind, which decodes each argument by its parameter type and encodes
// the result by its type (decode.h, fields.h):
//
//   b.Bind("OpenCollection", app, &App::OpenCollection);  // Result<CollectionInfo>(std::string, bool)
//
// Result kinds: void and base::Status give null; base::Result<T> and plain T give the value;
// an error of Status or Result rejects the call. A wrong argument count, a value of the wrong
// type and an unknown method reject with a catalogue text; nothing a page sends can crash the
// program.
//
// Each family of methods registers its own from its own file (methods.h); Dispatch runs every
// call on a thread of its own.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/base/error.h"
#include "desktop/decode.h"
#include "desktop/fields.h"

namespace corvane::desktop {

class Bridge {
 public:
  struct Reply {
    bool Ok = true;
    std::string Text = "null";  // the result's JSON when Ok, else the error's text
  };
  using Handler = std::function<Reply(const nlohmann::json& args)>;

  Bridge() = default;
  // Waits for the calls still running.
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Adds a method under a name that must not be taken yet.
  void Add(std::string name, Handler h);

  template <class C, class R, class... A>
  void Bind(std::string name, C& obj, R (C::*method)(A...)) {
    Add(name, [name, &obj, method](const nlohmann::json& args) {
      auto call = [&](auto&&... a) -> R { return (obj.*method)(std::forward<decltype(a)>(a)...); };
      return invoke<R, A...>(name, args, call, std::index_sequence_for<A...>{});
    });
  }
  template <class C, class R, class... A>
  void Bind(std::string name, C& obj, R (C::*method)(A...) const) {
    Add(name, [name, &obj, method](const nlohmann::json& args) {
      auto call = [&](auto&&... a) -> R { return (obj.*method)(std::forward<decltype(a)>(a)...); };
      return invoke<R, A...>(name, args, call, std::index_sequence_for<A...>{});
    });
  }

  bool Has(std::string_view name) const;
  // The bound names in byte order.
  std::vector<std::string> Names() const;

  // One call with its arguments (an array) on the calling thread.
  Reply Call(std::string_view method, const nlohmann::json& args) const;
  // One message of the page, {"method": name, "args": [...]}, answered with the envelope
  // {"ok": result} or {"err": text}.
  std::string Handle(std::string_view message) const;
  static std::string Envelope(const Reply& r);

  // Handles the message on a thread of its own and gives the envelope to done on that thread.
  void Dispatch(std::string message, std::function<void(std::string envelope)> done);
  // Waits until no dispatched call runs, at most timeout; false when some still run.
  bool Wait(std::chrono::milliseconds timeout);

 private:
  template <class R, class... A, class F, size_t... I>
  static Reply invoke(const std::string& name, const nlohmann::json& args, F&& f, std::index_sequence<I...>) {
    if (!args.is_array() || args.size() != sizeof...(A)) return countError(name, sizeof...(A), args);
    std::tuple<std::decay_t<A>...> values;
    base::Status st = base::Ok();
    ((st = st ? argument(name, I, Read(args[I], std::get<I>(values))) : st), ...);
    if (!st) return {false, st.error().message()};
    if constexpr (std::is_void_v<R>) {
      std::apply(f, std::move(values));
      return {};
    } else {
      return result(std::apply(f, std::move(values)));
    }
  }

  // Encode is named with its namespace: a package's own Encode of the same record (the cookie
  // jar's file form) would otherwise win by argument-dependent lookup.
  template <class T>
  static Reply result(const T& r) {
    if constexpr (std::is_same_v<T, base::Status>) {
      if (!r) return {false, r.error().message()};
      return {};
    } else if constexpr (requires { typename T::error_type; typename T::value_type; }) {
      if (!r) return {false, r.error().message()};
      return {true, desktop::Encode(*r)};
    } else {
      return {true, desktop::Encode(r)};
    }
  }

  static Reply countError(const std::string& name, size_t want, const nlohmann::json& args);
  static base::Status argument(const std::string& name, size_t index, base::Status st);

  std::map<std::string, Handler, std::less<>> methods_;

  std::mutex mu_;
  std::condition_variable idle_;
  int running_ = 0;
};

}  // namespace corvane::desktop
