// The line reader of event streams: fields, comments and dispatch.
#include <algorithm>

#include "core/stream/internal.h"

namespace corvane::stream::internal {

LineReader::LineReader(const Emit& emit, size_t maxLine) : emit_(emit), maxLine_(maxLine) {
  buf_.reserve(std::min(maxLine_, kFirstBuffer));
}

bool LineReader::Feed(std::string_view chunk) {
  if (tooLong_) return false;
  size_t start = buf_.size();
  buf_.append(chunk);
  size_t from = 0;
  for (size_t nl; (nl = buf_.find('\n', std::max(from, start))) != std::string::npos; start = from) {
    std::string_view l(buf_.data() + from, nl - from);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    from = nl + 1;
    if (!line(l)) return stop();
  }
  buf_.erase(0, from);
  // The unfinished line, judged as it will be once whole: a carriage return at its end may be
  // the first half of its line end.
  size_t pending = buf_.size() - (!buf_.empty() && buf_.back() == '\r' ? 1 : 0);
  if (pending > maxLine_) return stop();
  return true;
}

void LineReader::Finish() {
  if (tooLong_) return;
  if (!buf_.empty()) {
    std::string last = std::move(buf_);
    buf_.clear();
    if (!line(last)) {
      stop();
      return;
    }
  }
  dispatch();
}

bool LineReader::stop() {
  tooLong_ = true;
  // What was kept of the unfinished event goes too: it never comes out.
  for (std::string* s : {&buf_, &data_, &name_}) {
    s->clear();
    s->shrink_to_fit();
  }
  hasData_ = false;
  return false;
}

bool LineReader::line(std::string_view l) {
  if (l.size() > maxLine_) return false;
  if (l.empty()) {
    dispatch();
    return true;
  }
  if (l.front() == ':') return true;
  auto colon = l.find(':');
  std::string_view field = l.substr(0, colon);
  std::string_view value = colon == std::string_view::npos ? std::string_view() : l.substr(colon + 1);
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  // An event's data is bounded as a line is: an event of many data lines never ends
  // otherwise when no blank line comes.
  auto addData = [&](std::string_view d) {
    if (data_.size() + (hasData_ ? 1 : 0) + d.size() > maxLine_) return false;
    if (hasData_) data_ += '\n';
    data_.append(d);
    hasData_ = true;
    return true;
  };
  if (field == "data") return addData(value);
  if (field == "event") {
    name_ = std::string(value);
  } else if (field == "id") {
    id_ = std::string(value);
  } else if (field != "retry") {
    // Not an event-stream field: the line comes through as it stands.
    return addData(l);
  }
  return true;
}

void LineReader::dispatch() {
  if (hasData_ || !name_.empty()) {
    Event e = Make(KindIn, std::move(data_));
    e.Name = std::move(name_);
    e.ID = id_;
    emit_(e);
  }
  data_.clear();
  name_.clear();
  hasData_ = false;
}

}  // namespace corvane::stream::internal
