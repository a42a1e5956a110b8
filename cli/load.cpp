// The load command: one saved HTTP or GraphQL request under load, with thresholds, the
// report on the console, an optional JSON report, and progress on a terminal.
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "cli/common.h"
#include "cli/interrupt.h"
#include "core/base/atomicfile.h"
#include "core/base/format.h"
#include "core/base/json.h"
#include "core/base/timeutil.h"
#include "core/i18n/i18n.h"
#include "core/load/load.h"

namespace corvane::cli {
namespace {

// Runs a load test from parsed flags to exit code. loadCmd fills these fields through define,
// checks them, opens the collection, finds the request and resolves network, environment and
// variables before any load starts. The statistics that come back are judged against the
// thresholds, and the same verdicts feed both printLoad and the JSON from loadReport. The exit
// code is 0 when the thresholds hold, 1 when one is missed and 2 when the command itself fails.
struct LoadFlags {
  int64_t concurrency = 10, requests = 0;
  std::chrono::nanoseconds duration{0}, ramp{0}, maxP95{0};
  double rate = 0;
  bool scripts = false;
  std::string maxErrors, json;
  SendFlags send;
};

// Registers pointers into f, so f must stay in place until parsing is done. Fields whose flags are
// absent keep their initial values, such as 10 workers.
void define(FlagSet& fs, LoadFlags& f) {
  fs.Int(&f.concurrency, {"concurrency", "c"});
  fs.Int(&f.requests, {"requests", "n"});
  fs.Duration(&f.duration, {"duration", "d"});
  fs.Duration(&f.ramp, {"ramp"});
  fs.Float(&f.rate, {"rate"});
  fs.Bool(&f.scripts, {"scripts"});
  fs.Duration(&f.maxP95, {"max-p95"});
  fs.String(&f.maxErrors, {"max-errors"});
  fs.String(&f.json, {"json"});
  defineSend(fs, f.send);
}

void put(std::FILE* out, std::string_view s) { std::fwrite(s.data(), 1, s.size(), out); }

// Only ASCII letters are raised, so "get" is shown as "GET"; an empty method counts as GET.
std::string methodLabel(const collection::Request& r) {
  if (r.Type == "graphql") return "GraphQL";
  if (r.Method.empty()) return "GET";
  std::string m = r.Method;
  for (char& ch : m)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  return m;
}

// Pads to n characters, counting UTF-8 code points rather than bytes.
std::string pad(std::string_view s, size_t n) {
  size_t chars = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped. "Запросов" is 16 bytes but 8
  // characters, so padding to 14 adds 6 spaces.
  for (unsigned char ch : s)
    if ((ch & 0xC0) != 0x80) ++chars;
  std::string out(s);
  if (chars < n) out.append(n - chars, ' ');
  return out;
}

// The shortest decimal text that reads back as v.
std::string shortest(double v) {
  // The shortest form of a double needs at most 24 characters, so 64 leave ample room and the
  // error code need not be looked at. 0.5 gives "0.5" and 1.0 gives "1".
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string loadReport(const std::string& relPath, const collection::Request& r, int64_t workers, int64_t count,
                       std::chrono::nanoseconds duration, const load::Stats& stats,
                       const std::vector<threshold>& ths, bool passed) {
  base::JSONWriter w(2);
  w.BeginObject();
  w.Key("request").String(relPath);
  w.Key("method").String(methodLabel(r));
  w.Key("url").String(r.URL);
  w.Key("workers").Int(workers);
  // Zero means the test was limited by time, and the key is left out. In the same way durationMs
  // is absent for a test limited by count.
  if (count != 0) w.Key("count").Int(count);
  int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
  if (ms != 0) w.Key("durationMs").Int(ms);
  // Parsed into the ordered type so that the statistics keep their key order when written again
  // with this report's indentation.
  w.Key("stats").Value(nlohmann::ordered_json::parse(load::ToJSON(stats)));
  w.Key("thresholds").BeginArray();
  for (const auto& t : ths) {
    w.BeginObject();
    w.Key("name").String(t.name).Key("limit").Double(t.limit).Key("value").Double(t.value);
    w.Key("passed").Bool(t.passed);
    w.EndObject();
  }
  w.EndArray();
  w.Key("passed").Bool(passed);
  w.EndObject();
  return w.Take();
}

}  // namespace

// The unit is chosen before rounding, so 1048575 bytes print as 1024.0 KB and only 1048576
// switches to MB.
std::string fmtBytes(int64_t n) {
  if (n < 1024) return i18n::Tf("%d B", n);
  if (n >= 1048576) return i18n::Tf("%.1f MB", double(n) / 1048576);
  return i18n::Tf("%.1f KB", double(n) / 1024);
}

base::Result<double> parsePercent(std::string_view text) {
  std::string_view t = text;
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
  // Removes one percent sign only: "1%" leaves "1", while "1%%" leaves "1%" and fails the
  // character check below.
  if (t.ends_with('%')) t.remove_suffix(1);
  double v = 0;
  // Only plain decimals: no infinities, NaN or hexadecimal forms.
  bool plain = !t.empty() && t.find_first_not_of("0123456789.eE+-") == std::string_view::npos;
  // parseFloat returns an error text, empty on success. Signs pass the character check, so "-1" is
  // refused here by the range, as is "101".
  if (!plain || !parseFloat(t, v).empty() || !(v >= 0 && v <= 100))
    return base::Fail(i18n::Errorf("--max-errors ожидает процент, например 1%%, получено %q", std::string(text)));
  return v;
}

base::Result<collection::Request> findRequest(const workspace::Workspace& ws, std::string_view path) {
  std::string p(path);
  for (char& ch : p)
    if (ch == '\\') ch = '/';
  if (p.starts_with("./")) p.erase(0, 2);
  auto r = ws.Request(p);
  if (r || p.ends_with(".yaml")) return r;
  if (auto withExt = ws.Request(p + ".yaml")) return withExt;
  // When both lookups fail, the error of the first is returned, so it speaks of the path without
  // the added extension.
  return r;
}

void printLoad(std::FILE* out, const load::Stats& s, const std::vector<threshold>& ths, double errorRate,
               const Palette& p) {
  // Labels take 14 columns after a two-space indent. The empty label further down uses this to
  // line up the second latency row with the first.
  auto row = [&](std::string_view label, const std::string& value) {
    return "  " + pad(label, 14) + " " + value + "\n";
  };
  std::string o = "\n";
  std::string errs = i18n::Tf("ошибок: %d (%.1f%%)", s.Failed, errorRate);
  if (s.Failed > 0) errs = p.red + errs + p.reset;
  o += row(i18n::T("Запросов"), std::to_string(s.Total) + "  " + i18n::Tf("успешно: %d", s.OK) + ", " + errs);
  o += row("RPS", base::Format("%.1f", s.RPS));
  o += row(i18n::T("Время"), fmtMs(s.ElapsedMs));
  o += row(i18n::T("Получено"), fmtBytes(s.Bytes));
  const load::Latency& l = s.Latency;
  o += row(i18n::T("Задержка"),
           base::Format("min %s  avg %s  p50 %s  p90 %s", fmtLatency(l.Min), fmtLatency(l.Avg), fmtLatency(l.P50),
                        fmtLatency(l.P90)));
  o += row("", base::Format("p95 %s  p99 %s  max %s", fmtLatency(l.P95), fmtLatency(l.P99), fmtLatency(l.Max)));
  if (!s.Statuses.empty()) {
    std::string codes;
    for (const auto& c : s.Statuses) codes += (codes.empty() ? "" : "  ") + base::Format("%d: %d", c.Code, c.N);
    o += row(i18n::T("Коды ответа"), codes);
  }
  if (!s.Errors.empty()) {
    o += "  " + i18n::T("Частые ошибки") + "\n";
    for (const auto& e : s.Errors) o += "    " + p.red + base::Format("%6d", e.N) + p.reset + "  " + e.Message + "\n";
  }
  if (s.Stopped) o += p.yellow + i18n::T("Тест остановлен досрочно") + p.reset + "\n";
  if (!ths.empty()) {
    o += "\n" + p.bold + i18n::T("Пороги") + p.reset + "\n";
    for (const auto& t : ths) {
      std::string mark = t.passed ? p.green + "✓" : p.red + "✗";
      // The threshold's name decides its unit: p95 values are milliseconds, the others are
      // percentages.
      bool p95 = t.name == "p95";
      std::string label = p95 ? "p95" : i18n::T("ошибки");
      std::string value = p95 ? fmtLatency(t.value) : base::Format("%.2f%%", t.value);
      // The error limit is shown as briefly as it can be, while the measured share has two
      // decimals: "10.00% ≤ 0.5%".
      std::string limit = p95 ? fmtLatency(t.limit) : shortest(t.limit) + "%";
      o += "  " + mark + p.reset + " " + label + " " + value + " ≤ " + limit + "\n";
    }
  }
  put(out, o);
  std::fflush(out);
}

int loadCmd(const std::vector<std::string>& args, std::FILE* out) {
  LoadFlags f;
  FlagSet fs;
  define(fs, f);
  std::vector<std::string> pos;
  size_t at = 0;
  // Parse takes flags up to the next positional argument and moves the index. That argument is
  // stored here and parsing resumes after it, so flags may stand before, between or after the two
  // paths.
  while (true) {
    if (auto err = fs.Parse(args, at); !err.empty()) return usageError(i18n::Tf("ошибка: %v", err));
    if (at >= args.size()) break;
    pos.push_back(args[at++]);
  }
  if (pos.size() != 2)
    return usageError(i18n::T("использование: corvane-cli load <папка-коллекции> <путь-запроса> [флаги]"));
  // The default applies only when neither limit was given. It must be set before the options are
  // copied and validated.
  if (f.requests == 0 && f.duration.count() == 0) f.requests = 100;

  std::optional<double> maxErrors;
  if (!f.maxErrors.empty()) {
    auto pct = parsePercent(f.maxErrors);
    if (!pct) {
      errLine(pct.error().Message());
      return 2;
    }
    maxErrors = *pct;
  }

  load::Options opts;
  opts.Workers = f.concurrency;
  opts.Count = f.requests;
  opts.Duration = f.duration;
  opts.RampUp = f.ramp;
  opts.Rate = f.rate;
  opts.Scripts = f.scripts;
  // Checked before the collection is opened, so a bad flag is reported even when the folder does
  // not exist.
  if (auto st = opts.Validate(); !st) {
    errLine(i18n::Tf("ошибка: %v", st.error()));
    return 2;
  }

  Palette p = colors(isTTY(out) && !f.send.noColor);

  auto ws = openWorkspace(pos[0], f.send.allowFiles);
  if (!ws) return 2;

  auto req = findRequest(*ws, pos[1]);
  if (!req) {
    errLine(i18n::Tf("запрос %q не найден: %v", pos[1], req.error()));
    return 2;
  }
  // An empty type counts as HTTP.
  if (!req->Type.empty() && req->Type != "http" && req->Type != "graphql") {
    errLine(i18n::T("нагрузочный тест доступен только для HTTP и GraphQL запросов"));
    return 2;
  }

  auto net = netSettings(f.send.net);
  if (!net) return 2;
  auto env = findEnv(*ws, f.send.env);
  if (!env) return 2;
  if (!applyVars(*ws, *env, f.send.vars)) return 2;
  opts.EnvFile = *env;
  opts.Exec = execOptions(f.send, *net);
  opts.Interval = std::chrono::seconds(1);

  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  // Ties an interrupt to the context given to the run. An interrupted test returns its partial
  // statistics, which are then judged and printed like complete ones.
  Interrupt interrupt(cancel);

  std::string head = p.bold + i18n::T("Нагрузочный тест") + p.reset + "  " + p.dim + methodLabel(*req) + " " +
                     req->URL + p.reset + "\n";
  head += p.dim + i18n::Tf("потоков: %d", f.concurrency) + ", ";
  head += f.duration.count() > 0 ? i18n::Tf("длительность: %s", base::FormatDuration(f.duration))
                                 : i18n::Tf("запросов: %d", f.requests);
  if (!f.send.env.empty()) head += ", " + i18n::Tf("окружение: %s", f.send.env);
  head += p.reset + "\n";
  put(out, head);
  // Flushed so that the heading is out before the first progress line or request.
  std::fflush(out);

  bool progress = isTTY(stderr);
  auto onStats = [&](const load::Stats& s) {
    // The final snapshot is skipped, because the full report takes its place. The other lines
    // start with a carriage return and an erase sequence, so each overwrites the last.
    if (!progress || s.Done) return;
    std::string line = base::Format("\r\033[K%3.0f%%  %s  %.1f rps  %s", s.Progress * 100,
                                    i18n::Tf("запросов: %d", s.Total), s.RPS, i18n::Tf("ошибок: %d", s.Failed));
    put(stderr, line);
    std::fflush(stderr);
  };
  auto result = load::Run(ctx, *ws, *req, onStats, opts);
  if (progress) {
    put(stderr, "\r\033[K");
    std::fflush(stderr);
  }
  if (!result) {
    errLine(i18n::Tf("ошибка: %v", result.error()));
    return 2;
  }
  const load::Stats& s = *result;

  // A test stopped before any request finished has a total of 0; its rate is taken as 0 rather
  // than divided by zero.
  double errorRate = s.Total > 0 ? double(s.Failed) / double(s.Total) * 100 : 0;
  std::vector<threshold> ths;
  if (f.maxP95.count() > 0) {
    // Integer division first cuts nanoseconds to whole microseconds, then the result becomes
    // milliseconds: 500us is 500000 ns, then 500, then 0.5.
    double limit = double(f.maxP95.count() / 1000) / 1000;
    ths.push_back({"p95", limit, s.Latency.P95, limit >= s.Latency.P95});
  }
  // Held as an optional so that a limit of 0 is a real threshold. For p95, zero means no
  // threshold. Both limits are inclusive.
  if (maxErrors) ths.push_back({"errors", *maxErrors, errorRate, *maxErrors >= errorRate});
  bool passed = true;
  for (const auto& t : ths) passed = passed && t.passed;

  printLoad(out, s, ths, errorRate, p);

  if (!f.json.empty()) {
    int64_t count = f.duration.count() > 0 ? 0 : f.requests;
    std::string text = loadReport(req->RelPath, *req, f.concurrency, count, f.duration, s, ths, passed);
    // Written after the console report, so a failed write costs only the file. It returns 2
    // whatever the thresholds said.
    if (auto st = base::WriteFileAtomic(f.json, text, 0644); !st) {
      errLine(base::Format("json: %v", st.error()));
      return 2;
    }
  }
  return passed ? 0 : 1;
}

}  // namespace corvane::cli
