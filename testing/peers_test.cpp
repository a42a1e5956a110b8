// Smoke checks of the loopback peers over plain sockets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "testing/certs.h"
#include "testing/proxy.h"
#include "testing/server.h"
#include "testing/tempdir.h"

namespace corvane::testing {
namespace {

int connectTo(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  return fd;
}

void send(int fd, std::string_view s) { ASSERT_EQ(::write(fd, s.data(), s.size()), ssize_t(s.size())); }

// Reads until `needle` shows up or the peer closes.
std::string readUntil(int fd, std::string_view needle) {
  std::string out;
  char buf[4096];
  while (out.find(needle) == std::string::npos) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, size_t(n));
  }
  return out;
}

TEST(Peers, ServerRecordsAndKeepsAlive) {
  TestServer srv([](const Request& r) { return Response{.headers = {{"X-Seen", r.Header("x-a")}}, .body = "ok"}; });
  int fd = connectTo(srv.Port());
  send(fd, "POST /p?q=1 HTTP/1.1\r\nHost: x\r\nX-A: 1\r\nX-A: 2\r\nContent-Length: 3\r\n\r\nabc");
  EXPECT_NE(readUntil(fd, "ok").find("X-Seen: 1"), std::string::npos);
  send(fd, "GET /again HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_NE(readUntil(fd, "ok").find("200 OK"), std::string::npos);
  ::close(fd);
  auto reqs = srv.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].path, "/p");
  EXPECT_EQ(reqs[0].query, "q=1");
  EXPECT_EQ(reqs[0].body, "abc");
  EXPECT_EQ(reqs[0].HeaderValues("x-a"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(reqs[1].connection, reqs[0].connection);
}

TEST(Peers, ConnectProxyTunnelsAndForwards) {
  TestServer srv;
  ConnectProxy proxy({.afterConnect = ""});
  int fd = connectTo(proxy.Port());
  send(fd, "CONNECT " + srv.Address() + " HTTP/1.1\r\nHost: " + srv.Address() + "\r\n\r\n");
  EXPECT_NE(readUntil(fd, "\r\n\r\n").find("200"), std::string::npos);
  send(fd, "GET /t HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_NE(readUntil(fd, "GET /t").find("GET /t"), std::string::npos);
  ::close(fd);
  fd = connectTo(proxy.Port());
  send(fd, "GET " + srv.URL("/f") + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_NE(readUntil(fd, "GET /f").find("GET /f"), std::string::npos);
  ::close(fd);
  EXPECT_EQ(proxy.Tunnels(), 1);
  EXPECT_EQ(proxy.Forwarded(), 1);
}

TEST(Peers, Socks5WithLogin) {
  TestServer srv;
  Socks5Proxy socks({.user = "u", .password = "pw"});
  int fd = connectTo(socks.Port());
  send(fd, std::string("\x05\x01\x02", 3));
  EXPECT_EQ(readUntil(fd, std::string("\x05\x02", 2)), std::string("\x05\x02", 2));
  send(fd, std::string("\x01\x01u\x02pw", 6));
  EXPECT_EQ(readUntil(fd, std::string("\x01\x00", 2)), std::string("\x01\x00", 2));
  std::string req("\x05\x01\x00\x03\x09localhost", 14);
  req += char(srv.Port() >> 8);
  req += char(srv.Port() & 0xff);
  send(fd, req);
  EXPECT_EQ(readUntil(fd, "\x7f").size() >= 4, true);
  send(fd, "GET /s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_NE(readUntil(fd, "GET /s").find("GET /s"), std::string::npos);
  ::close(fd);
  EXPECT_EQ(socks.Tunnels(), 1);
  EXPECT_EQ(socks.Logins(), std::vector<std::string>{"u:pw"});
  EXPECT_EQ(socks.Targets(), std::vector<std::string>{"localhost:" + std::to_string(srv.Port())});
}

TEST(Peers, CertificatesAreWritten) {
  TempDir dir;
  CertMaker certs(dir.path());
  auto s = certs.Server({.intermediate = true});
  auto c = certs.Client("alice");
  EXPECT_TRUE(std::filesystem::exists(s.certFile));
  EXPECT_NE(dir.Read(std::filesystem::path(s.certFile).filename().string()).find("BEGIN CERTIFICATE", 30),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(certs.Pkcs12(c, "pw", true)));
  EXPECT_TRUE(std::filesystem::exists(certs.Pkcs12(c, "", false)));
  EXPECT_NE(dir.Read(std::filesystem::path(certs.EncryptedKey(c, "pw")).filename().string()).find("DEK-Info"),
            std::string::npos);
}

}  // namespace
}  // namespace corvane::testing
