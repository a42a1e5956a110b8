// Prints the WebSocket echo round trip on loopback (against the ws peer under node) and the
// server-sent events read per second from a fast local stream.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

#include "core/stream/stream.h"
#include "testing/server.h"

extern char** environ;

namespace {

using namespace corvane;

void sseRate() {
  constexpr int kEvents = 200000;
  std::vector<std::string> chunks;
  std::string chunk;
  for (int i = 0; i < kEvents; i++) {
    chunk += "id: " + std::to_string(i) + "\ndata: {\"n\":" + std::to_string(i) + "}\n\n";
    // Chunks are cut only after a whole event, so each is a little over 16 KiB and no event is
    // split between two. The clear() puts the moved-from string back into a known empty state
    // before it is appended to again.
    if (chunk.size() > 16384) chunks.push_back(std::move(chunk)), chunk.clear();
  }
  if (!chunk.empty()) chunks.push_back(chunk);
  testing::TestServer srv([&](const testing::Request&) {
    return testing::Response{.headers = {{"Content-Type", "text/event-stream"}}, .chunks = chunks};
  });
  int in = 0;
  auto start = base::Clock::now();
  // Only KindIn events are counted, so other kinds the stream reports don't raise the rate. The
  // count is read as soon as the call returns.
  stream::SSE(base::Context::Background(), stream::Request{.URL = srv.URL("/")}, [&](const stream::Event& e) {
    if (e.Kind == stream::KindIn) in++;
  });
  double s = std::chrono::duration<double>(base::Clock::now() - start).count();
  std::printf("stream SSE: %d events in %.3f s, %.0f events/s\n", in, s, in / s);
}

void wsRoundTrip() {
  // build/bench/<this program> lies two folders below the checkout.
  auto root = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path();
  std::string peer = (root / "core/stream/testjs/peer.js").string();
  std::string modules = "NODE_PATH=" + (root / "build/npm/core/stream/testjs/node_modules").string();
  int out[2];
  if (::pipe(out) != 0) return;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The peer's standard output becomes the pipe's write end, which is how its port gets back here.
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  std::string node = "node";
  char* argv[] = {node.data(), peer.data(), nullptr};
  // NODE_PATH goes ahead of the inherited variables. The array holds bare pointers into modules
  // and environ, so both must stay unchanged until the spawn.
  std::vector<char*> envp = {modules.data()};
  for (char** e = environ; *e; e++) envp.push_back(*e);
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "node", &fa, nullptr, argv, envp.data()) != 0) {
    std::printf("stream WebSocket: node not found\n");
    return;
  }
  ::close(out[1]);
  // The peer announces itself with one line, such as "PORT 4321", from which substr(5) below takes
  // "4321". Reading a byte at a time stops right at the newline, and since the parent's write end
  // is closed, a peer that exits early ends the loop too.
  std::string line;
  char ch;
  while (::read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
  ::close(out[0]);
  if (line.starts_with("PORT ")) {
    // These are declared before ws because its callback holds references to them.
    std::mutex mu;
    std::condition_variable cv;
    int got = 0;
    auto ws = stream::DialWS(base::Context::Background(), "ws://127.0.0.1:" + line.substr(5) + "/echo", {}, {},
                             [&](const stream::Event& e) {
                               // Other kinds of event must not raise got, or a round below would
                               // end without its echo.
                               if (e.Kind != stream::KindIn) return;
                               std::lock_guard l(mu);
                               got++;
                               cv.notify_all();
                             });
    if (ws) {
      constexpr int kRounds = 5000;
      std::vector<double> us;
      for (int i = 0; i < kRounds; i++) {
        auto t0 = base::Clock::now();
        (void)(*ws)->Send(base::Context::Background(), "ping");
        std::unique_lock l(mu);
        // One message is in flight at a time: round 0 waits for got to be 1, round 1 for 2.
        // Testing the count under the lock also covers an echo that arrives before the wait
        // begins.
        cv.wait(l, [&] { return got == i + 1; });
        us.push_back(std::chrono::duration<double, std::micro>(base::Clock::now() - t0).count());
      }
      std::sort(us.begin(), us.end());
      // With 5000 sorted rounds the median is at index 2500 and p99 at 4950.
      std::printf("stream WebSocket echo round trip: median %.1f µs, p99 %.1f µs over %d rounds\n",
                  us[us.size() / 2], us[us.size() * 99 / 100], kRounds);
      (*ws)->Close();
    } else {
      std::printf("stream WebSocket: %s\n", ws.error().message().c_str());
    }
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

int main() {
  wsRoundTrip();
  sseRate();
}
