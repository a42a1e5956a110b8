#pragma once
// Errors are values: a translated message, a kind callers can test, an optional cause.

#include <array>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace corvane::base {

enum class ErrorKind {
  Generic,
  Cancelled,
  DeadlineExceeded,
  NotFound,
  EndOfFile,
  InvalidInput,
  Permission,
  Exists,
  TooLarge,
  Unsupported,
  // Network kinds the sender distinguishes.
  Timeout,
  ConnectionRefused,
  ConnectionReset,
  Unreachable,  // network or host unreachable
  HostNotFound,
  TLS,
  Proxy,
  Network,
};

// Typed data attached to an error (an error "of a type" that callers look for).
struct ErrorDetail {
  virtual ~ErrorDetail() = default;
};

// The message language as an index into a localized text (0 ru, 1 en, 2 ky); i18n keeps it
// current.
int MessageLanguage();
void SetMessageLanguage(int index);

class Error {
 public:
  Error() = default;
  explicit Error(std::string message, ErrorKind kind = ErrorKind::Generic,
                 std::shared_ptr<const Error> cause = nullptr)
      : message_(std::move(message)), kind_(kind), cause_(std::move(cause)) {}

  // An error whose text is held in every message language, so that it reads in the language
  // current when it is shown rather than the one current when it was made.
  static Error Localized(std::array<std::string, 3> texts, ErrorKind kind = ErrorKind::Generic,
                         std::shared_ptr<const Error> cause = nullptr);

  const std::string& message() const {
    return texts_ ? (*texts_)[size_t(MessageLanguage())] : message_;
  }
  const std::string& Message() const { return message(); }
  ErrorKind kind() const { return kind_; }
  const Error* cause() const { return cause_.get(); }
  std::shared_ptr<const Error> causePtr() const { return cause_; }

  // True when this error or any wrapped cause has the kind.
  bool Is(ErrorKind k) const;

  // The first detail of type T in the chain, or null.
  template <class T>
  const T* As() const {
    for (const Error* e = this; e; e = e->cause()) {
      if (auto* d = dynamic_cast<const T*>(e->detail_.get())) return d;
    }
    return nullptr;
  }

  // This level's own detail (not the causes'), or null.
  const ErrorDetail* detail() const { return detail_.get(); }

  Error WithKind(ErrorKind k) const& {
    Error e = *this;
    e.kind_ = k;
    return e;
  }
  Error WithDetail(std::shared_ptr<const ErrorDetail> d) const& {
    Error e = *this;
    e.detail_ = std::move(d);
    return e;
  }
  // A new error with this message that wraps `cause`.
  Error Wrapping(const Error& cause) const& {
    Error e = *this;
    e.cause_ = std::make_shared<const Error>(cause);
    return e;
  }

 private:
  std::string message_;
  ErrorKind kind_ = ErrorKind::Generic;
  std::shared_ptr<const Error> cause_;
  std::shared_ptr<const ErrorDetail> detail_;
  std::shared_ptr<const std::array<std::string, 3>> texts_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> Fail(std::string message, ErrorKind kind = ErrorKind::Generic) {
  return std::unexpected<Error>(Error(std::move(message), kind));
}
inline Status Ok() { return {}; }

}  // namespace corvane::base
