/*
 * Turns a JSON message into a call of a registered handler and the handler's reply into a JSON
 * envelope. Dispatch runs Handle on a thread of its own; Handle checks the message, Call finds the
 * handler by name and Envelope wraps the outcome. mu_ guards just the count of running calls, not
 * methods_, so every Add has to be finished before the first Dispatch.
 */
#include "desktop/bridge.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

#include "core/base/json.h"
#include "core/i18n/i18n.h"

namespace corvane::desktop {

// The detached threads use this object, so destruction blocks, with no time limit, until the last
// one has finished.
Bridge::~Bridge() {
  std::unique_lock l(mu_);
  idle_.wait(l, [&] { return running_ == 0; });
}

void Bridge::Add(std::string name, Handler h) {
  // On a duplicate, emplace keeps the first handler; the message reads the name from the map entry
  // because the argument was moved.
  auto [it, added] = methods_.emplace(std::move(name), std::move(h));
  if (!added) {
    // Two families claiming one name is a programming fault that no test may miss.
    std::fprintf(stderr, "corvane: method %s bound twice\n", it->first.c_str());
    std::abort();
  }
}

bool Bridge::Has(std::string_view name) const { return methods_.find(name) != methods_.end(); }

std::vector<std::string> Bridge::Names() const {
  std::vector<std::string> out;
  out.reserve(methods_.size());
  for (const auto& [name, h] : methods_) out.push_back(name);
  return out;
}

Bridge::Reply Bridge::Call(std::string_view method, const nlohmann::json& args) const {
  auto it = methods_.find(method);
  if (it == methods_.end()) return {false, i18n::Tf("неизвестный метод %q", method)};
  try {
    return it->second(args);
  } catch (const std::exception& e) {
    // The core does not throw; this only keeps a library's exception from ending the program.
    return {false, i18n::Tf("внутренняя ошибка: %s", e.what())};
  }
}

std::string Bridge::Handle(std::string_view message) const {
  auto doc = base::ParseJSON(message);
  if (!doc) return Envelope({false, i18n::Tf("неверный вызов метода: %v", doc.error())});
  const nlohmann::json* method = nullptr;
  const nlohmann::json* args = nullptr;
  if (doc->is_object()) {
    // A method that is absent or not a string stays null and is rejected below. Absent args mean
    // an empty list, but args present as null are refused: {"method":"Info"} passes,
    // {"method":"Info","args":null} does not.
    if (auto it = doc->find("method"); it != doc->end() && it->is_string()) method = &*it;
    if (auto it = doc->find("args"); it != doc->end()) args = &*it;
  }
  if (!method || (args && !args->is_array())) {
    return Envelope({false, i18n::T("неверный вызов метода")});
  }
  static const nlohmann::json none = nlohmann::json::array();
  return Envelope(Call(method->get_ref<const std::string&>(), args ? *args : none));
}

std::string Bridge::Envelope(const Reply& r) {
  base::JSONWriter w;
  w.BeginObject();
  if (r.Ok) {
    // A successful Text is already JSON and goes in unquoted, so true gives {"ok":true}; an error
    // is plain text and is written as a JSON string.
    w.Key("ok").Raw(r.Text);
  } else {
    w.Key("err").String(r.Text);
  }
  w.EndObject();
  return w.Take();
}

void Bridge::Dispatch(std::string message, std::function<void(std::string envelope)> done) {
  {
    // Counted before the thread starts, so a Wait right after Dispatch already sees this call.
    std::lock_guard l(mu_);
    ++running_;
  }
  std::thread([this, message = std::move(message), done = std::move(done)] {
    std::string envelope = Handle(message);
    // The envelope is delivered before the count drops, so Wait and the destructor also cover the
    // done callback.
    done(std::move(envelope));
    std::lock_guard l(mu_);
    if (--running_ == 0) idle_.notify_all();
  }).detach();
}

bool Bridge::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock l(mu_);
  return idle_.wait_for(l, timeout, [&] { return running_ == 0; });
}

Bridge::Reply Bridge::countError(const std::string& name, size_t want, const nlohmann::json& args) {
  // Arguments that are not an array count as one.
  size_t got = args.is_array() ? args.size() : 1;
  return {false, i18n::Tf("%s: ожидается аргументов: %d, передано: %d", name, want, got)};
}

base::Status Bridge::argument(const std::string& name, size_t index, base::Status st) {
  if (st) return st;
  // index starts at 0 but the message counts from 1, so index 0 is reported as argument 1.
  return base::Fail(i18n::Errorf("%s: аргумент %d: %v", name, index + 1, st.error()));
}

}  // namespace corvane::desktop
