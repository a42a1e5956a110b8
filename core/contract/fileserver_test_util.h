/*
 * Serves strings from memory to tests: one background thread accepts a connection, reads the
 * request head, answers from a table of paths and closes, one client at a time. Put and Hits may
 * be called while it runs, since they share mu_ with that thread. The socket listens before the
 * thread starts, so Base and Port are usable once the constructor returns.
 */
#pragma once
// A minimal HTTP/1.0 file server on 127.0.0.1 for loading descriptions by address.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace corvane::contract::testutil {

class FileServer {
 public:
  FileServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays 0, so the kernel picks a free one, which getsockname then reads back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { loop(); });
  }
  ~FileServer() {
    // An idle loop sees the flag within one 50 ms poll. The descriptor is closed only after the
    // join, as the loop uses it until then.
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int Port() const { return port_; }
  void Put(const std::string& path, std::string body, int status = 200) {
    std::lock_guard lock(mu_);
    files_[path] = {status, std::move(body)};
  }
  int Hits(const std::string& path) {
    std::lock_guard lock(mu_);
    return hits_[path];
  }

 private:
  void loop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      std::string req;
      char buf[4096];
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, size_t(n));
      }
      // For "GET /a.yaml HTTP/1.0" offset 4 skips the method, the next space is at 11, and 11 - 4
      // = 7 characters give "/a.yaml".
      std::string path = req.substr(4, req.find(' ', 4) - 4);
      int status = 404;
      std::string body = "not found";
      {
        std::lock_guard lock(mu_);
        ++hits_[path];
        if (auto it = files_.find(path); it != files_.end()) std::tie(status, body) = it->second;
      }
      std::string out = "HTTP/1.0 " + std::to_string(status) + " X\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      for (size_t off = 0; off < out.size();) {
        ssize_t n = ::write(c, out.data() + off, out.size() - off);
        if (n <= 0) break;
        off += size_t(n);
      }
      ::close(c);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::map<std::string, std::pair<int, std::string>> files_;
  std::map<std::string, int> hits_;
};

}  // namespace corvane::contract::testutil
