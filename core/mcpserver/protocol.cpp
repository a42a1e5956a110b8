// The message loop and the method dispatch.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <istream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <thread>
#include <tuple>

#include "core/base/format.h"
#include "core/base/json.h"
#include "core/base/text.h"
#include "core/mcpserver/catalogue.h"
#include "core/mcpserver/linereader.h"
#include "core/mcpserver/mcpserver.h"
#include "core/mcpserver/rawjson.h"

namespace corvane::mcpserver {
namespace {

using ojson = nlohmann::ordered_json;

constexpr std::string_view kVersions[] = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kResourceNotFound = -32002;

// The raw value of a member, names matched without regard to case; the last one wins.
std::optional<std::string_view> member(
    const std::vector<std::pair<std::string, std::string_view>>& members, std::string_view name) {
  std::optional<std::string_view> out;
  for (const auto& [k, v] : members) {
    if (base::EqualFold(k, name)) out = v;
  }
  return out;
}

// A string member of params; nullopt when params or the member does not parse as one.
std::optional<std::string> stringParam(std::string_view params, std::string_view name) {
  auto doc = base::ParseJSON(params, {.keepNumbers = true});
  if (!doc || !doc->is_object()) return std::nullopt;
  auto v = member(rawMembers(params), name);
  if (!v) return std::string();
  auto parsed = base::ParseJSON(*v, {.keepNumbers = true});
  if (!parsed) return std::nullopt;
  if (parsed->is_null()) return std::string();
  if (!parsed->is_string()) return std::nullopt;
  return parsed->get<std::string>();
}

// One incoming message and what kind of message it is.
struct incoming {
  rpcMessage msg;
  bool hasMethod = false;  // a method member holding a string
  bool isAnswer = false;   // a result or error member: an answer sent by the client
};

std::optional<incoming> parseMessage(std::string_view text) {
  auto doc = base::ParseJSON(text, {.keepNumbers = true});
  if (!doc || !doc->is_object()) return std::nullopt;
  auto members = rawMembers(text);
  incoming in;
  rpcMessage& msg = in.msg;
  if (auto id = member(members, "id")) msg.id = compactJSON(*id);
  if (auto m = member(members, "method")) {
    auto v = base::ParseJSON(*m);
    if (!v) return std::nullopt;
    if (v->is_string()) {
      msg.method = v->get<std::string>();
      in.hasMethod = true;
    } else if (!v->is_null()) {
      return std::nullopt;
    }
  }
  if (auto p = member(members, "params")) msg.params = std::string(*p);
  in.isAnswer = member(members, "result") || member(members, "error");
  return in;
}

// JSON-RPC ids are strings, numbers or null.
bool validId(std::string_view compact) {
  if (compact.empty()) return false;
  char c = compact.front();
  return c == '"' || c == '-' || (c >= '0' && c <= '9') || compact == "null";
}

// The text under which two ids are the same: a string by its decoded value, a number as
// written.
std::string idKey(std::string_view raw) {
  auto v = base::ParseJSON(raw, {.keepNumbers = true});
  if (v && v->is_string()) return "s" + v->get<std::string>();
  return "n" + compactJSON(raw);
}

// A tools/call request with a usable id: it runs on the tool thread.
std::optional<std::string> toolCallId(std::string_view text) {
  auto in = parseMessage(text);
  if (!in || in->isAnswer || in->msg.method != "tools/call" || !in->msg.id) return std::nullopt;
  if (!validId(*in->msg.id)) return std::nullopt;
  return idKey(*in->msg.id);
}

std::string encode(const rpcResponse& r) {
  std::string out = "{\"jsonrpc\":";
  out += base::QuoteJSON(r.jsonrpc);
  out += ",\"id\":";
  out += r.id;
  if (r.error) {
    ojson e = {{"code", r.error->code}, {"message", r.error->message}};
    out += ",\"error\":" + base::WriteJSON(e);
  } else {
    out += ",\"result\":" + r.result;
  }
  out += '}';
  return out;
}

rpcResponse errorAnswer(int code, std::string message) {
  rpcResponse r;
  r.error = rpcError{code, std::move(message)};
  return r;
}

std::string textResult(const std::string& text, bool isError) {
  ojson content = ojson::array({ojson{{"type", "text"}, {"text", text}}});
  ojson r = {{"content", content}, {"isError", isError}};
  return base::WriteJSON(r);
}

ojson toolJSON(const tool& t) {
  ojson props = ojson::object();
  ojson required = ojson::array();
  // Properties are a map: by name.
  std::vector<const toolProperty*> sorted;
  for (const auto& p : t.properties) sorted.push_back(&p);
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->name < b->name; });
  for (const auto* pp : sorted) {
    const auto& p = *pp;
    props[p.name] = ojson{{"type", p.type}, {"description", p.description}};
    if (p.required) required.push_back(p.name);
  }
  // The schema's own members in alphabetical order, as a map would write them.
  ojson schema = {{"additionalProperties", false}, {"properties", props}};
  if (!required.empty()) schema["required"] = required;
  schema["type"] = "object";
  ojson annotations = {{"destructiveHint", t.destructiveHint},
                       {"idempotentHint", t.idempotentHint},
                       {"openWorldHint", t.openWorldHint},
                       {"readOnlyHint", t.readOnlyHint}};
  return ojson{{"name", t.name},
               {"title", t.title},
               {"description", t.description},
               {"inputSchema", schema},
               {"annotations", annotations}};
}

}  // namespace

// A tools/call queued or running on the tool thread.
struct Server::pendingCall {
  std::string key;  // idKey of its id
  base::Context ctx;
  base::Canceller cancel;
  std::atomic<bool> cancelled{false};
};

// One input line for the tool thread: a message, or a batch and the calls among its elements.
struct Server::job {
  std::string line;
  bool batch = false;
  std::vector<std::string_view> elements;                // views into line
  std::vector<std::shared_ptr<pendingCall>> calls;      // per element, null for other messages
};

namespace {

// The lines waiting for the tool thread, in input order.
template <class J>
class jobQueue {
 public:
  void push(J j) {
    {
      std::lock_guard lock(mu_);
      jobs_.push_back(std::move(j));
    }
    cv_.notify_one();
  }
  void close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    cv_.notify_one();
  }
  // The next job; nullopt once closed and empty.
  std::optional<J> pop() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return closed_ || !jobs_.empty(); });
    if (jobs_.empty()) return std::nullopt;
    J j = std::move(jobs_.front());
    jobs_.pop_front();
    return j;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<J> jobs_;
  bool closed_ = false;
};

}  // namespace

// Tool calls run one after another on a thread of their own, so that the reading thread keeps
// answering everything else (pings, cancellations) while a send or a clone is in flight.
base::Status Server::Serve(const base::Context& ctx, std::istream& in, std::ostream& out) {
  out_ = &out;
  jobQueue<std::unique_ptr<job>> queue;
  std::thread tools([&] {
    while (auto j = queue.pop()) {
      // After an interrupt the lines not yet started are not handled, as if never read.
      if (ctx.Done()) {
        for (const auto& c : (*j)->calls) release(c);
        continue;
      }
      std::string answer = runJob(ctx, **j);
      if (!answer.empty()) send(answer);
    }
  });
  lineReader reader(in);
  base::Status result = base::Ok();
  while (true) {
    std::string line;
    auto got = reader.next(line);
    if (got == lineReader::TooLong) {
      send(encode(errorAnswer(kParseError, "parse error")));
    } else if (got != lineReader::Failed) {
      std::string_view trimmed = base::TrimSpace(std::string_view(line));
      if (!trimmed.empty()) {
        if (auto j = toolJob(ctx, trimmed)) {
          queue.push(std::move(j));
        } else if (std::string answer = handleLine(ctx, trimmed); !answer.empty()) {
          send(answer);
        }
      }
    }
    if (got == lineReader::End) break;
    if (got == lineReader::Failed) {
      result = base::Fail(reader.error());
      break;
    }
    if (auto err = ctx.Err()) {
      result = base::Fail(*err);
      break;
    }
  }
  queue.close();
  tools.join();
  return result;
}

std::unique_ptr<Server::job> Server::toolJob(const base::Context& ctx, std::string_view line) {
  auto made = std::make_unique<job>();
  job& j = *made;  // elements view its line: the job is never moved
  j.line = std::string(line);
  if (line.starts_with('[')) {
    auto doc = base::ParseJSON(line, {.keepNumbers = true});
    if (!doc || !doc->is_array()) return nullptr;
    j.batch = true;
    j.elements = rawElements(j.line);
  } else {
    j.elements = {std::string_view(j.line)};
  }
  bool any = false;
  for (std::string_view element : j.elements) {
    std::shared_ptr<pendingCall> c;
    if (auto key = toolCallId(element)) {
      c = std::make_shared<pendingCall>();
      c->key = *key;
      std::tie(c->ctx, c->cancel) = base::WithCancel(ctx);
      std::lock_guard lock(callsMu_);
      calls_.push_back(c);
      any = true;
    }
    j.calls.push_back(std::move(c));
  }
  if (!any) return nullptr;
  return made;
}

std::string Server::runJob(const base::Context& ctx, const job& j) {
  std::string out;
  for (size_t i = 0; i < j.elements.size(); ++i) {
    const auto& c = j.calls[i];
    std::optional<std::string> answer;
    if (!c || !c->cancelled) answer = handleMessage(c ? c->ctx : ctx, j.elements[i]);
    if (c) {
      // A cancelled call is not answered, also when it ended before it saw the cancellation.
      if (c->cancelled) answer.reset();
      release(c);
    }
    if (!answer) continue;
    if (!j.batch) return *answer;
    out += out.empty() ? "[" : ",";
    out += *answer;
  }
  if (!out.empty()) out += ']';
  return out;
}

void Server::release(const std::shared_ptr<pendingCall>& c) {
  if (!c) return;
  c->cancel();  // frees the context's hold on its parent
  std::lock_guard lock(callsMu_);
  std::erase(calls_, c);
}

void Server::cancelCall(std::string_view params) {
  auto doc = base::ParseJSON(params, {.keepNumbers = true});
  if (!doc || !doc->is_object()) return;
  auto id = member(rawMembers(params), "requestId");
  if (!id) return;
  std::string key = idKey(*id);
  std::lock_guard lock(callsMu_);
  for (const auto& c : calls_) {
    if (c->key != key) continue;
    c->cancelled = true;
    c->cancel();
  }
}

std::string Server::handleLine(const base::Context& ctx, std::string_view line) {
  if (!line.starts_with('[')) return handleMessage(ctx, line).value_or("");
  auto doc = base::ParseJSON(line, {.keepNumbers = true});
  if (!doc || !doc->is_array()) return encode(errorAnswer(kParseError, "parse error"));
  std::string out;
  for (std::string_view element : rawElements(line)) {
    auto answer = handleMessage(ctx, element);
    if (!answer) continue;
    out += out.empty() ? "[" : ",";
    out += *answer;
  }
  if (!out.empty()) out += ']';
  return out;
}

std::optional<std::string> Server::handleMessage(const base::Context& ctx, std::string_view text) {
  auto in = parseMessage(text);
  if (!in) return encode(errorAnswer(kParseError, "parse error"));
  const rpcMessage& msg = in->msg;
  if (in->isAnswer) return std::nullopt;
  bool goodId = msg.id && validId(*msg.id);
  if (!in->hasMethod || (msg.id && !goodId)) {
    rpcResponse r = errorAnswer(kInvalidRequest, "invalid request");
    if (goodId) r.id = *msg.id;
    return encode(r);
  }
  if (!msg.id) {
    if (msg.method == "notifications/cancelled") cancelCall(msg.params);
    return std::nullopt;
  }
  if (msg.method.empty()) return std::nullopt;
  rpcResponse r = dispatch(ctx, msg);
  r.id = *msg.id;
  return encode(r);
}

rpcResponse Server::dispatch(const base::Context& ctx, const rpcMessage& msg) {
  rpcResponse r;
  const std::string& m = msg.method;
  if (m == "ping") {
    r.result = "{}";
  } else if (m == "initialize") {
    std::string version = "2025-06-18";
    if (auto asked = stringParam(msg.params, "protocolVersion")) {
      for (auto v : kVersions) {
        if (*asked == v) version = v;
      }
    }
    ojson info = {{"name", "corvane"}, {"title", "Corvane"}, {"version", Version}};
    ojson caps = {{"prompts", ojson::object()},
                  {"resources", ojson::object()},
                  {"tools", ojson::object()}};
    ojson result = {{"capabilities", caps},
                    {"instructions", instructionsText()},
                    {"protocolVersion", version},
                    {"serverInfo", info}};
    r.result = base::WriteJSON(result);
  } else if (m == "tools/list") {
    ojson list = ojson::array();
    for (const auto& t : tools()) list.push_back(toolJSON(t));
    r.result = base::WriteJSON(ojson{{"tools", list}});
  } else if (m == "tools/call") {
    auto doc = base::ParseJSON(msg.params, {.keepNumbers = true});
    std::optional<std::string> name;
    std::string args;
    if (doc && (doc->is_object() || doc->is_null())) {
      auto members = rawMembers(msg.params);
      name = stringParam(msg.params, "name");
      if (doc->is_null()) name = "";
      if (auto a = member(members, "arguments")) args = std::string(*a);
    }
    if (!name) return errorAnswer(kInvalidParams, "invalid params");
    auto table = tools();
    const tool* found = nullptr;
    for (const auto& t : table) {
      if (t.name == *name) {
        found = &t;
        break;
      }
    }
    if (!found) return errorAnswer(kInvalidParams, base::Format("unknown tool %q", *name));
    if (args.empty() || args == "null") args = "{}";
    auto out = found->handler(ctx, args);
    r.result = out ? textResult(*out, false) : textResult(out.error().message(), true);
  } else if (m == "prompts/list") {
    r.result = promptsListJSON();
  } else if (m == "prompts/get") {
    auto answer = promptGetJSON(msg.params);
    if (!answer) return errorAnswer(kInvalidParams, answer.error().message());
    r.result = *answer;
  } else if (m == "resources/list") {
    ojson res = {{"uri", "corvane://guide"},
                 {"name", "guide"},
                 {"title", "Corvane collection format"},
                 {"mimeType", "text/markdown"},
                 {"description",
                  "How to write Corvane collections: layout, request fields, examples, rules."}};
    r.result = base::WriteJSON(ojson{{"resources", ojson::array({res})}});
  } else if (m == "resources/read") {
    if (stringParam(msg.params, "uri").value_or("") != "corvane://guide") {
      return errorAnswer(kResourceNotFound, "resource not found");
    }
    ojson c = {{"uri", "corvane://guide"}, {"mimeType", "text/markdown"}, {"text", guideText()}};
    r.result = base::WriteJSON(ojson{{"contents", ojson::array({c})}});
  } else if (m == "resources/templates/list") {
    r.result = R"({"resourceTemplates":[]})";
  } else {
    return errorAnswer(kMethodNotFound, "method not found: " + m);
  }
  return r;
}

void Server::send(const std::string& json) {
  std::lock_guard lock(outMu_);
  if (!out_) return;
  std::string line = json + "\n";
  out_->write(line.data(), std::streamsize(line.size()));
  out_->flush();
  out_->clear();  // a failed write is dropped; the next answer tries again
}

}  // namespace corvane::mcpserver
