// The WebSocket side of the mock server: the upgrade and the replay of a recorded
// conversation on the connection's own task.

#include "core/mock/conn.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket.hpp>

#include "core/base/base64.h"

namespace corvane::mock {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using Stream = websocket::stream<tcp::socket&>;

constexpr size_t kMaxMessage = 32768;

class BeastPeer : public wsPeer {
 public:
  BeastPeer(Stream& ws, const std::function<bool(base::Duration)>& sleep) : ws_(ws), sleep_(sleep) {}
  bool wait(base::Duration d) override { return sleep_(d); }
  bool sendText(std::string_view data) override { return send(true, data); }
  bool sendBinary(std::string_view bytes) override { return send(false, bytes); }
  void close(int code) override {
    beast::error_code ec;
    ws_.close(websocket::close_reason(static_cast<uint16_t>(code)), ec);
  }

 private:
  bool send(bool text, std::string_view data) {
    beast::error_code ec;
    ws_.text(text);
    ws_.write(asio::buffer(data.data(), data.size()), ec);
    return !ec;
  }
  Stream& ws_;
  const std::function<bool(base::Duration)>& sleep_;
};

}  // namespace

base::Status serveWS(tcp::socket& sock, const RequestHead& req, const Plan& p,
                     const std::function<bool(base::Duration)>& sleep) {
  Stream ws(sock);
  ws.set_option(websocket::stream_base::decorator([&p](websocket::response_type& res) {
    addHeaders(res, p);
  }));
  ws.read_message_max(kMaxMessage);  // longer messages are refused with 1009
  beast::error_code ec;
  // The handshake library takes any key of up to 24 bytes; the protocol wants 16 bytes in
  // base64, and a client that sends anything else is not speaking it.
  auto key = base::Base64Decode(std::string_view(req[http::field::sec_websocket_key]));
  if (req.count(http::field::sec_websocket_key) == 1 && (!key || key->size() != 16)) {
    ec = websocket::error::bad_sec_key;
    http::response<http::string_body> res{http::status::bad_request, req.version()};
    addHeaders(res, p);
    res.body() = ec.message();
    res.prepare_payload();
    res.keep_alive(false);
    beast::error_code ignored;
    http::write(sock, res, ignored);
    return base::Fail(ec.message(), base::ErrorKind::InvalidInput);
  }
  ws.accept(req, ec);
  if (ec) return base::Fail(ec.message(), base::ErrorKind::InvalidInput);

  BeastPeer peer(ws, sleep);
  wsConversation conv(*p.route->Examples, *p.example);
  if (sendStep(peer, conv.opening())) return base::Ok();
  for (;;) {
    beast::flat_buffer buf;
    ws.read(buf, ec);
    if (ec) return base::Ok();
    std::string msg = beast::buffers_to_string(buf.data());
    if (!ws.got_text()) msg = base::Base64Encode(msg);
    if (const wsStep* step = conv.next(msg); step && sendStep(peer, *step)) return base::Ok();
  }
}

}  // namespace corvane::mock
