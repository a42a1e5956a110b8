// WebSocket recordings as scripts of steps, and how a client message finds its step.

#include <re2/re2.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/base/base64.h"
#include "core/base/json.h"
#include "core/base/text.h"
#include "core/mock/internal.h"

namespace corvane::mock {
namespace {

const RE2& closeCodeRE() {
  // RE2's \b is the ASCII word boundary: letters, digits and '_' touching the number void it.
  static const RE2 re(R"(\b([1-4]\d{3})\b)");
  return re;
}

// The JSON text without the white space between tokens; strings stay as written.
std::string compact(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  bool inString = false;
  for (size_t i = 0; i < json.size(); ++i) {
    char c = json[i];
    if (inString) {
      out += c;
      if (c == '\\' && i + 1 < json.size()) {
        out += json[++i];
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '"') inString = true;
    out += c;
  }
  return out;
}

bool validJSON(std::string_view text) {
  return base::ParseJSON(text, {.keepNumbers = true}).has_value();
}

}  // namespace

int closeCode(std::string_view text) {
  int code = 0;
  if (!RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), closeCodeRE(), &code)) return 0;
  return code;
}

std::vector<wsStep> wsScript(const std::vector<ExampleEvent>& events) {
  std::vector<wsStep> script(1);
  for (const ExampleEvent& e : events) {
    if (e.Kind == "out") {
      script.push_back(wsStep{.trigger = e.Data});
    } else if (e.Kind == "in") {
      script.back().replies.push_back(e);
    } else if (e.Kind == "close") {
      if (int code = closeCode(e.Data)) script.back().close = code;
    }
  }
  return script;
}

bool sameMessage(std::string_view a, std::string_view b) {
  a = base::TrimSpace(a);
  b = base::TrimSpace(b);
  if (a == b) return true;
  if (!validJSON(a) || !validJSON(b)) return false;
  return compact(a) == compact(b);
}

wsConversation::wsConversation(const std::vector<Example>& examples, const Example& chosen)
    : script_(wsScript(chosen.Events)) {
  for (const Example& ex : examples) {
    std::vector<wsStep> s = wsScript(ex.Events);
    pool_.insert(pool_.end(), std::make_move_iterator(s.begin() + 1), std::make_move_iterator(s.end()));
  }
}

const wsStep* wsConversation::next(std::string_view message) {
  if (expected_ < script_.size() && sameMessage(script_[expected_].trigger, message)) {
    return &script_[expected_++];
  }
  for (const wsStep& s : pool_) {
    if (sameMessage(s.trigger, message)) return &s;
  }
  if (expected_ < script_.size()) return &script_[expected_++];
  return nullptr;
}

bool sendStep(wsPeer& peer, const wsStep& step) {
  int64_t prev = step.replies.empty() ? 0 : step.replies.front().At;
  for (const ExampleEvent& r : step.replies) {
    if (r.At - prev > 0 && !peer.wait(std::chrono::milliseconds(std::min<int64_t>(r.At - prev, 10'000)))) {
      return true;
    }
    prev = r.At;
    bool sent = false;
    if (r.Binary) {
      if (auto bytes = base::Base64Decode(r.Data)) {
        sent = peer.sendBinary(*bytes);
      } else {
        sent = peer.sendText(r.Data);
      }
    } else {
      sent = peer.sendText(r.Data);
    }
    if (!sent) return true;
  }
  if (step.close != 0) {
    peer.close(step.close);
    return true;
  }
  return false;
}

}  // namespace corvane::mock
