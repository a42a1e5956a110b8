// Reading a 50 MB HAR capture that is mostly response bodies (JSON, HTML, base64 images, a few
// over the example limit): prints the time of reading the file and importing it, and the
// peak memory the import took above what the process held before.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/base64.h"
#include "core/base/fsutil.h"
#include "core/importer/importer.h"
#include "testing/tempdir.h"

namespace {

// Kibibytes from a line of /proc/self/status such as "VmHWM:  1234 kB".
long statusKB(const char* field) {
  // The field must include its colon and has to start the line. std::stol skips the blanks after
  // the colon and stops before the unit, so "VmHWM:  1234 kB" gives 1234. The result is -1 when no
  // line matches.
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(line.find(':') + 1));
  }
  return -1;
}

// Lets the next VmHWM reading start from the present resident size.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Builds a JSON array of at least n bytes, running over by less than one object. n must be above
// 1, so that at least one object is added. Ids count up from seed, which makes the bodies of
// different entries differ.
std::string body(size_t n, int seed) {
  std::string s = "[";
  while (s.size() < n) s += "{\"id\":" + std::to_string(seed++) + ",\"title\":\"A book with a long enough title\"},";
  // Every object was added with a comma behind it, and the last comma becomes the closing bracket.
  s.back() = ']';
  return s;
}

// The size is tested before each entry, so the text ends up at or above target, by at most about
// one entry.
std::string capture(size_t target) {
  std::string out = R"({"log":{"version":"1.2","creator":{"name":"bench","version":"1"},"entries":[)";
  // Base64 turns 3 bytes into 4 characters, so 60,000 bytes become 80,000. It is encoded once and
  // reused by each image entry.
  const std::string png = corvane::base::Base64Encode(std::string(60'000, '\x89'));
  for (int i = 0; out.size() < target; ++i) {
    // The two remainders keep URLs distinct for 2,800 entries: entry 400 is book 0 again, but with
    // page=1 because 400 % 7 is 1.
    std::string url = "https://api.bookshelf.example/books/" + std::to_string(i % 400) + "?page=" + std::to_string(i % 7);
    std::string content;
    // Of every ten entries one is an image, one is HTML and eight are JSON. Entries 2, 52, 102 and
    // so on carry the 1.1 MB body, while 12, 22, 32 and 42 fall through to the ordinary JSON one.
    switch (i % 10) {
      case 0: content = R"({"mimeType":"image/png","encoding":"base64","text":")" + png + "\"}"; break;
      case 1: content = R"({"mimeType":"text/html","text":")" + std::string(80'000, 'h') + "\"}"; break;
      case 2:
        if (i % 50 == 2) {
          content = R"({"mimeType":"application/json","text":")" + std::string(1'100'000, 'j') + "\"}";
          break;
        }
        [[fallthrough]];
      default:
        content = R"({"mimeType":"application/json","text":")";
        // The body is JSON placed inside a JSON string, so its quotes must be escaped. It has no
        // backslashes or control characters, so quotes are all that need it.
        for (char c : body(90'000, i)) content += c == '"' ? std::string("\\\"") : std::string(1, c);
        content += "\"}";
    }
    if (i) out += ',';
    out += R"({"_resourceType":"fetch","request":{"method":"GET","url":")" + url +
           R"(","headers":[{"name":"Accept","value":"application/json"},{"name":"Cookie","value":"s=1"}]},)" +
           R"("response":{"status":)" + std::to_string(200 + (i % 5)) +
           R"(,"statusText":"","headers":[{"name":"Content-Type","value":"application/json"}],"content":)" + content +
           "}}";
  }
  return out + "]}}";
}

}  // namespace

int main() {
  constexpr size_t kTarget = 50u << 20;
  constexpr int kRuns = 3;
  corvane::testing::TempDir tmp;
  const std::string path = tmp.Write("capture.har", capture(kTarget)).string();

  std::vector<double> ms;
  long peakKB = 0, baseKB = 0;
  size_t bytes = 0, requests = 0;
  for (int run = 0; run < kRuns; ++run) {
    // The data and the result of the previous run are destroyed by now. Each run gets its own
    // baseline, because the allocator may keep some freed pages resident.
    baseKB = statusKB("VmRSS:");
    // Without this the high-water mark would still include the building of the capture and the
    // earlier runs.
    resetPeak();
    auto start = std::chrono::steady_clock::now();
    auto data = corvane::base::ReadFile(path);
    if (!data) return std::fprintf(stderr, "importer_har_bench: cannot read the capture\n"), 1;
    bytes = data->size();
    auto r = corvane::importer::HAR(*data);
    auto end = std::chrono::steady_clock::now();
    if (!r) return std::fprintf(stderr, "importer_har_bench: %s\n", r.error().message().c_str()), 1;
    requests = static_cast<size_t>(r->Stats().Requests);
    // Read while data and r are both alive and after the clock stopped. The largest rise of the
    // three runs is kept, whereas the baseline printed at the end is that of the last run.
    peakKB = std::max(peakKB, statusKB("VmHWM:") - baseKB);
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("importer_har_bench: %.1f MB capture, %zu requests: median %.0f ms, best %.0f ms; peak memory %.0f MB "
              "above the %.0f MB held before\n",
              double(bytes) / (1 << 20), requests, ms[ms.size() / 2], ms.front(), double(peakKB) / 1024,
              double(baseKB) / 1024);
  return 0;
}
