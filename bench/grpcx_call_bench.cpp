// The cost of one gRPC Call (a fresh connection and fresh descriptors every time) with .proto
// files and with reflection, and messages per second through one bidirectional session.
//
//   build/bench/grpcx_call_bench [calls] [messages]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/grpcx/grpcx.h"
#include "core/grpcx/testpeer/peer.h"

using namespace corvane;

namespace {

// Returns microseconds per call, not a rate: 300 calls in 0.6 s give 0.6 * 1e6 / 300 = 2000. n
// must be above zero. Failures are added to *failed without clearing it first, and failed calls
// stay in the measured time.
double callsPerSecond(const grpcx::Target& t, int n, int* failed) {
  base::Context ctx;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < n; i++) {
    auto r = grpcx::Call(ctx, t, "shop.Echo/Unary", R"({"text":"bench","tags":{"a":1}})");
    // A call can return a result and still carry a status other than OK, so both are tested.
    if (!r || r->Code != "OK") ++*failed;
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return secs * 1e6 / n;
}

}  // namespace

int main(int argc, char** argv) {
  int calls = argc > 1 ? std::atoi(argv[1]) : 300;
  int messages = argc > 2 ? std::atoi(argv[2]) : 50000;
  grpcx::testpeer::Peer peer({.reflectionV1 = true});
  std::string protos = CORVANE_GRPCX_PROTOS;

  int failed = 0;
  grpcx::Target files{.Addr = peer.Address(), .ProtoFiles = {protos + "/shop/echo.proto"}, .ImportPaths = {protos}};
  double us = callsPerSecond(files, calls, &failed);
  std::printf("grpcx.Call with .proto files: %d calls, %d failed: %.0f µs per call\n", calls, failed, us);

  // The share of compiling the files: Describe from files dials nothing.
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; i++) {
    if (!grpcx::Describe(base::Context(), files)) failed++;
  }
  us = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() * 1e6 / calls;
  std::printf("  of which compiling the files (Describe): %.0f µs\n", us);

  // The reflection line prints its own failure count, so counting starts again from zero.
  failed = 0;
  // With no .proto files named, the descriptors have to come from the peer, which was started with
  // reflectionV1 on.
  grpcx::Target refl{.Addr = peer.Address()};
  us = callsPerSecond(refl, calls, &failed);
  std::printf("grpcx.Call with reflection:   %d calls, %d failed: %.0f µs per call\n", calls, failed, us);

  auto s = grpcx::Open(base::Context(), files, "shop.Echo/Bidi");
  if (!s) {
    std::fprintf(stderr, "open: %s\n", s.error().message().c_str());
    return 1;
  }
  // Written by the receiver thread alone and read here after join, so a plain int is enough.
  int received = 0;
  auto start = std::chrono::steady_clock::now();
  // Replies are drained while the main thread is still sending. If they were read only after the
  // last send, unread replies could fill the flow control window and stall the stream.
  std::jthread receiver([&] {
    while ((*s)->Recv()) received++;
  });
  for (int i = 0; i < messages; i++) {
    if (!(*s)->Send(R"({"text":"m","count":1})")) break;
  }
  (void)(*s)->CloseSend();
  // The join waits until Recv yields nothing more, so the time covers the last replies too, and
  // the session is closed only when no thread is using it.
  receiver.join();
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  (*s)->Close();
  std::printf("grpcx.Session bidi: %d sent, %d received: %.0f messages/s each way\n", messages, received,
              received / secs);
  return received == messages ? 0 : 1;
}
