#pragma once
// What the two Beast files of the mock server share. Only server.cpp and ws.cpp include it:
// Asio and Beast are slow to compile.

#include <utility>  // before Asio with g++ 12

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <functional>

#include "core/base/error.h"
#include "core/mock/internal.h"

namespace corvane::mock {

using tcp = boost::asio::ip::tcp;
using RequestHead = boost::beast::http::request<boost::beast::http::empty_body>;

// Adds the plan's headers in order. The HTTP library holds header lines of up to 64 KiB and
// throws on longer ones; such an example header is left out.
template <class Message>
void addHeaders(Message& m, const Plan& p) {
  for (const auto& [name, value] : p.headers) {
    if (name.size() + value.size() < 65000) m.insert(name, value);
  }
}

// Accepts the upgrade on sock and replays the conversation of p.example. sleep waits and
// returns false once the server is stopping. Fails only when the handshake was refused (the
// refusal has then been answered).
base::Status serveWS(tcp::socket& sock, const RequestHead& req, const Plan& p,
                     const std::function<bool(base::Duration)>& sleep);

}  // namespace corvane::mock
