#pragma once
// Standard input as a stream buffer whose waiting read also ends when a wake descriptor
// becomes readable (the interrupt), so that serving can stop while no message comes.

#include <streambuf>
#include <vector>

#include "core/base/error.h"

namespace corvane::mcpserver {

class fdInput : public std::streambuf {
 public:
  // wakeFd < 0: no wake-up.
  fdInput(int fd, int wakeFd, size_t bufferSize = size_t(1) << 20);
  bool failed() const { return failed_; }
  const base::Error& error() const { return err_; }

 protected:
  int_type underflow() override;

 private:
  int fd_, wake_;
  std::vector<char> buf_;
  bool failed_ = false;
  base::Error err_;
};

}  // namespace corvane::mcpserver
