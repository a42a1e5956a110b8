#pragma once
// The cookie jar of one collection: what responses set, sent back with later requests,
// kept in a JSON file in the state folder (or in memory only), and editable by the user.

#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/context.h"
#include "core/base/setcookie.h"
#include "core/base/url.h"
#include "core/base/timeutil.h"

namespace corvane::cookies {

struct Cookie {
  std::string Name{};
  std::string Value{};
  std::string Domain{};  // lower case, no leading dot
  std::string Path{};
  base::Time Expires{};  // the zero time: no expiry
  bool Secure = false;
  bool HttpOnly = false;
  bool HostOnly = false;  // the domain must equal the request host
  std::string SameSite{};  // "Lax", "Strict", "None" or empty

  // True when it has an expiry that is not after now.
  bool expired(base::Time now) const { return !Expires.IsZero() && !(Expires > now); }
  bool operator==(const Cookie&) const = default;
};

// A cookie jar. Every operation holds the jar's lock from start to end (the file write
// included), so a send, a script, a stream session and the editor may share one jar.
// No operation fails: file problems leave the memory as the truth.
class Jar : public base::CookieJar {
 public:
  // An empty path gives a memory-only jar; otherwise the file is read now (a missing or
  // unreadable file gives an empty jar; one that does not decode is moved aside to
  // "<path>.corrupt" so the next save cannot destroy it).
  static std::shared_ptr<Jar> Open(std::string path);

  // Stores the cookies that a response to url set.
  void SetCookies(std::string_view url, std::span<const base::SetCookie> cookies);
  void SetCookies(const base::URL& u, std::span<const base::SetCookie> cookies) override;
  // The (name, value) pairs to send with a request to url, longest path first.
  std::vector<std::pair<std::string, std::string>> Cookies(std::string_view url);
  std::vector<std::pair<std::string, std::string>> Cookies(const base::URL& u);
  // The Cookie header value for url ("" when none).
  std::string Header(std::string_view url);
  std::string Header(const base::URL& u) override;

  // Copies of every unexpired cookie, sorted by domain, then name.
  std::vector<Cookie> All();
  // Adds a cookie or replaces the one with the same name, domain and path.
  void Set(Cookie c);
  // Removes old's cookie (when there is one) and stores c.
  void Update(Cookie old, Cookie c);
  // Removes the cookies that match all three; an empty argument matches everything.
  void Delete(std::string_view domain, std::string_view path, std::string_view name);

  const std::string& path() const { return path_; }

 private:
  explicit Jar(std::string path) : path_(std::move(path)) {}
  void put(const Cookie& c, base::Time now);
  void save();

  std::string path_;
  std::mutex mu_;
  std::vector<Cookie> cookies_;
};

// A context carrying the jar; From gives it back, or null when there is none.
base::Context WithJar(const base::Context& ctx, std::shared_ptr<Jar> jar);
std::shared_ptr<Jar> From(const base::Context& ctx);

// The jar file's text for these cookies (exposed for tests of the format).
std::string Encode(const std::vector<Cookie>& cookies);

}  // namespace corvane::cookies
