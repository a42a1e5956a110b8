// Start-up of corvane-cli: `corvane-cli version` run again and again, median wall and CPU time
// of one start, beside /bin/true started the same way (the floor of starting any program).
//
//   build/bench/cli_start_bench [runs]

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/peers.h"

using namespace corvane;

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  std::vector<double> wall, cpu, floorWall;
  for (int i = 0; i < runs; ++i) {
    bench::Ran r = bench::spawn({CORVANE_CLI_PATH, "version"});
    if (r.status != 0) {
      std::fprintf(stderr, "corvane-cli version exited with %d\n", r.status);
      return 1;
    }
    wall.push_back(r.seconds * 1000);
    cpu.push_back(r.cpu * 1000);
    floorWall.push_back(bench::spawn({"/bin/true"}).seconds * 1000);
  }
  std::printf("corvane-cli version, median of %d starts (load %s): %.2f ms wall, %.2f ms CPU; /bin/true %.2f ms\n",
              runs, bench::loadAverages().c_str(), bench::median(wall), bench::median(cpu), bench::median(floorWall));
  return 0;
}
