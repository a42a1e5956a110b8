#include <unistd.h>

#include <cstdlib>
#include <sys/stat.h>

#include "cli/cli.h"
#include "core/base/format.h"
#include "core/base/text.h"
#include "core/i18n/i18n.h"
#include "core/mcpserver/mcpserver.h"

namespace corvane::cli {

std::string multi::String() const {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    out += values[i];
  }
  return out;
}

// The agent server reads secrets by the same rule; one implementation serves both.
std::string envKey(std::string_view name) { return mcpserver::EnvKey(name); }

base::Status envSecrets::Delete(std::string_view, std::string_view) const { return {}; }

std::optional<std::string> envSecrets::Get(std::string_view, std::string_view name) const {
  const char* v = std::getenv(envKey(name).c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

base::Status envSecrets::Set(std::string_view, std::string_view, std::string_view) const {
  // A plain code, as the agent server's store gives it.
  return std::unexpected(base::Error("read-only"));
}

Palette colors(bool on) {
  if (!on) return {};
  return {"\033[0m", "\033[1m", "\033[2m", "\033[31m", "\033[32m", "\033[33m"};
}

bool isTTY(std::FILE* out) {
  const char* nc = std::getenv("NO_COLOR");
  if (nc && *nc) return false;
  if (!out) return false;
  int fd = fileno(out);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  return S_ISCHR(st.st_mode) && isatty(fd);
}

std::string fmtMs(double ms) {
  if (ms < 1000) {
    // 999.6 rounds to "1000 ms": the switch to seconds goes by the value, not its rounding.
    return i18n::Tf("%.0f ms", ms);
  }
  return i18n::Tf("%.2f s", ms / 1000);
}

std::string fmtLatency(double ms) {
  // Below a millisecond "0 ms" would say nothing (a loopback answer takes a fifth of one).
  if (ms < 1) return i18n::Tf("%.2f ms", ms);
  return fmtMs(ms);
}

std::string fmtSize(int64_t bytes) {
  if (bytes < 1024) return i18n::Tf("%d B", bytes);
  return i18n::Tf("%.1f KB", double(bytes) / 1024);
}

std::string secs(double ms) { return base::Format("%.3f", ms / 1000); }

std::string cliLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (!v || !*v) continue;
    std::string lower = base::ToLower(v);
    for (const auto& code : i18n::Languages())
      if (lower.starts_with(code)) return code;
    return "en";
  }
  return "en";
}

std::string usage() { return i18n::T(kUsageKey); }

}  // namespace corvane::cli
