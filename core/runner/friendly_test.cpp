// Friendly messages for transport failures, and how a record takes them.

#include <gtest/gtest.h>

#include "core/i18n/i18n.h"
#include "core/runner/response.h"

namespace corvane::runner {
namespace {

using base::Error;
using base::ErrorKind;
using namespace std::chrono_literals;

// Covers the table of rows through errors that match by kind, by text or by both, including
// messages that fit more than one row and so depend on the order of the checks.
TEST(FriendlyError, Rows) {
  i18n::SetLanguage("en");
  struct Case {
    // The kind may be left out: "actively refused it" and "network is unreachable" are recognised
    // by their text alone. The error "x" is the opposite case, where only the Timeout kind tells
    // what happened.
    Error err;
    // Matters only to the timeout rows: 1500ms must print as 1.5 s, and -1s must leave the number
    // out.
    std::chrono::nanoseconds timeout;
    // Empty when no row may match, as for "something else".
    std::string want;
  } cases[] = {
      {Error("context canceled", ErrorKind::Cancelled), 30s, "Request canceled"},
      {Error("context deadline exceeded", ErrorKind::DeadlineExceeded), 30s, "Timed out (30 s)"},
      {Error("x", ErrorKind::Timeout), 1500ms, "Timed out (1.5 s)"},
      {Error("context deadline exceeded", ErrorKind::DeadlineExceeded), -1s, "Timed out"},
      {Error("Could not resolve host: nosuch.invalid", ErrorKind::HostNotFound), 30s,
       "Host “nosuch.invalid” not found — check the address"},
      {Error("Could not resolve proxy: proxy.invalid", ErrorKind::Proxy), 30s,
       "DNS error while looking up “proxy.invalid”"},
      {Error("SSL certificate problem: self-signed certificate", ErrorKind::TLS), 30s,
       "The server certificate is issued by an unknown certificate authority. Add the CA certificate in network "
       "settings or disable TLS verification"},
      {Error("SSL certificate problem: unable to get local issuer certificate", ErrorKind::TLS), 30s,
       "The server certificate is issued by an unknown certificate authority. Add the CA certificate in network "
       "settings or disable TLS verification"},
      {Error("SSL certificate problem: certificate has expired", ErrorKind::TLS), 30s,
       "The server certificate has expired (or is not yet valid)"},
      {Error("SSL certificate problem: invalid CA certificate", ErrorKind::TLS), 30s,
       "The server certificate is invalid"},
      {Error("SSL: no alternative certificate subject name matches target host name 'x'", ErrorKind::TLS), 30s,
       "The server certificate was issued for a different host name"},
      {Error("error:0A00010B:SSL routines::wrong version number", ErrorKind::TLS), 30s,
       "The server did not respond over TLS — you may need http:// instead of https://"},
      {Error("Failed to connect to 127.0.0.1 port 1 after 0 ms: Couldn't connect to server",
             ErrorKind::ConnectionRefused),
       30s, "Connection refused — the server is not accepting connections on this address and port"},
      {Error("dial: No connection could be made because the target machine actively refused it"), 30s,
       "Connection refused — the server is not accepting connections on this address and port"},
      {Error("Recv failure: Connection reset by peer", ErrorKind::ConnectionReset), 30s,
       "Connection reset by the server"},
      {Error("connect: network is unreachable"), 30s, "Network or host unreachable"},
      {Error("Empty reply from server", ErrorKind::ConnectionReset), 30s,
       "The server closed the connection without sending a response"},
      {Error("outer", ErrorKind::Generic, std::make_shared<const Error>("eof", ErrorKind::EndOfFile)), 30s,
       "The server closed the connection without sending a response"},
      {Error("something else"), 30s, ""},
  };
  // Never cancelled, so in the loop the Cancelled flag can come only from the error itself.
  base::Context bg;
  for (const auto& c : cases) {
    // Two rows are easy to misread. "Empty reply from server" has the ConnectionReset kind but
    // gets the closed-connection message, because the reset row looks at text only. "outer"
    // matches through its cause, the EndOfFile error inside it.
    auto f = FriendlyError(bg, c.err, c.timeout);
    EXPECT_EQ(f.Message, c.want) << c.err.message();
    EXPECT_EQ(f.Cancelled, c.err.Is(ErrorKind::Cancelled)) << c.err.message();
  }
  EXPECT_EQ(FriendlyError(bg, std::nullopt, 30s).Message, "");

  // A cancelled caller wins over whatever the transport said.
  auto [ctx, cancel] = base::WithCancel(bg);
  // Must come before the call below: with a live context the same error would give "Connection
  // reset by the server".
  cancel();
  auto f = FriendlyError(ctx, Error("Recv failure: Connection reset by peer"), 30s);
  EXPECT_EQ(f.Message, "Request canceled");
  EXPECT_TRUE(f.Cancelled);
}

// Checks both branches of SetError: with a friendly message the raw text moves to ErrorDetail, and
// without one it goes straight into Error.
TEST(SetError, FriendlyMessageKeepsTheRawText) {
  i18n::SetLanguage("en");
  Response r;
  r.SetError(base::Context{}, Error("Recv failure: Connection reset by peer"), 30s, "error reading response body: ");
  EXPECT_EQ(r.Error, "error reading response body: Connection reset by the server");
  // The prefix is put before the message in Error only; the detail stays exactly as the transport
  // worded it.
  EXPECT_EQ(r.ErrorDetail, "Recv failure: Connection reset by peer");
  Response plain;
  // Filled in beforehand, to show that an error without a friendly message does not overwrite it.
  plain.ErrorDetail = "kept";
  plain.SetError(base::Context{}, Error("odd failure"), 30s, "");
  EXPECT_EQ(plain.Error, "odd failure");
  EXPECT_EQ(plain.ErrorDetail, "kept");
  // The first call raises the flag, and the second brings an ordinary error on a live context,
  // which must not lower it.
  plain.SetError(base::Context{}, Error("context canceled", ErrorKind::Cancelled), 30s, "");
  plain.SetError(base::Context{}, Error("odd"), 30s, "");
  EXPECT_TRUE(plain.Cancelled);  // never cleared
}

}  // namespace
}  // namespace corvane::runner
