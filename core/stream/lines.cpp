// The line reader of event streams: fields, comments and dispatch.
#include <algorithm>

#include "core/stream/internal.h"

namespace corvane::stream::internal {

LineReader::LineReader(const Emit& emit) : emit_(emit) { buf_.reserve(kFirstBuffer); }

bool LineReader::Feed(std::string_view chunk) {
  if (tooLong_) return false;
  size_t start = buf_.size();
  buf_.append(chunk);
  size_t from = 0;
  for (size_t nl; (nl = buf_.find('\n', std::max(from, start))) != std::string::npos; start = from) {
    std::string_view l(buf_.data() + from, nl - from);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    line(l);
    from = nl + 1;
  }
  buf_.erase(0, from);
  if (buf_.size() > kMaxLine) {
    tooLong_ = true;
    buf_.clear();
    buf_.shrink_to_fit();
    return false;
  }
  return true;
}

void LineReader::Finish() {
  if (!tooLong_ && !buf_.empty()) {
    std::string last = std::move(buf_);
    buf_.clear();
    line(last);
  }
  dispatch();
}

void LineReader::line(std::string_view l) {
  if (l.empty()) {
    dispatch();
    return;
  }
  if (l.front() == ':') return;
  auto colon = l.find(':');
  std::string_view field = l.substr(0, colon);
  std::string_view value = colon == std::string_view::npos ? std::string_view() : l.substr(colon + 1);
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  auto addData = [&](std::string_view d) {
    if (hasData_) data_ += '\n';
    data_.append(d);
    hasData_ = true;
  };
  if (field == "data") {
    addData(value);
  } else if (field == "event") {
    name_ = std::string(value);
  } else if (field == "id") {
    id_ = std::string(value);
  } else if (field != "retry") {
    // Not an event-stream field: the line comes through as it stands.
    addData(l);
  }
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
