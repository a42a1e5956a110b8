#include "core/mcpserver/linereader.h"

#include "core/mcpserver/fdinput.h"

namespace corvane::mcpserver {

// Appends what the stream has now (waiting for at least one byte); false at its end.
bool lineReader::fill() {
  std::streambuf* sb = in_.rdbuf();
  if (!sb || end_) return false;
  if (std::char_traits<char>::eq_int_type(sb->sgetc(), std::char_traits<char>::eof())) {
    end_ = true;
    if (auto* fd = dynamic_cast<fdInput*>(sb); fd && fd->failed()) err_ = fd->error();
    return false;
  }
  std::streamsize n = sb->in_avail();
  if (n < 1) n = 1;
  if (n > (1 << 20)) n = 1 << 20;
  size_t old = buf_.size();
  buf_.resize(old + size_t(n));
  buf_.resize(old + size_t(sb->sgetn(buf_.data() + old, n)));
  return true;
}

lineReader::Got lineReader::next(std::string& line) {
  bool skipping = false;
  while (true) {
    size_t nl = buf_.find('\n', pos_);
    if (nl != std::string::npos) {
      Got got = skipping ? TooLong : Line;
      if (!skipping) line.assign(buf_, start_, nl - start_);
      start_ = pos_ = nl + 1;
      if (start_ == buf_.size()) {
        buf_.clear();
        start_ = pos_ = 0;
      }
      return got;
    }
    if (start_ > 0) {  // keep only the unread part before reading more
      buf_.erase(0, start_);
      start_ = 0;
    }
    pos_ = buf_.size();
    if (buf_.size() > max_) {
      // Past the bound: drop what is held and keep dropping up to the line break.
      skipping = true;
      buf_.clear();
      pos_ = 0;
    }
    if (!fill()) {
      if (!err_.message().empty()) return Failed;
      if (skipping) return TooLong;
      line = std::move(buf_);
      buf_.clear();
      pos_ = 0;
      return End;
    }
  }
}

}  // namespace corvane::mcpserver
