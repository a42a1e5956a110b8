// Shell commands: cURL, HTTPie and PowerShell.

#include "core/base/text.h"
#include "core/codegen/internal.h"

namespace corvane::codegen {
namespace {

// A backslash and line feed continue the shell command; the blanks indent the next line.
constexpr std::string_view kCont = " \\\n  ";

}  // namespace

std::string curl(const Input& in) {
  std::string out = "curl";
  if (in.method != "GET") {
    out += " -X ";
    out += in.method;
  }
  out += " " + sq(in.url);
  for (const auto& [name, value] : in.headers) out += std::string(kCont) + "-H " + sq(name + ": " + value);
  for (const auto& f : in.fields) {
    // In -F an @ before the value makes curl upload the file of that name.
    out += std::string(kCont) + "-F " + sq(f.Name + "=" + (f.File ? "@" : "") + f.Value);
  }
  if (!in.bodyFile.empty()) out += std::string(kCont) + "--data-binary " + sq("@" + std::string(in.bodyFile));
  // --data-raw takes a leading @ literally, whereas --data-binary above needs it to read the file.
  if (!in.body.empty()) out += std::string(kCont) + "--data-raw " + sq(in.body);
  return out;
}

std::string httpie(const Input& in) {
  // Fields without any file would otherwise go out in another encoding, so multipart is asked for
  // explicitly.
  std::string cmd = in.fields.empty() ? "http " : "http --multipart ";
  cmd += in.method;
  cmd += " " + sq(in.url);
  for (const auto& [name, value] : in.headers) cmd += std::string(kCont) + sq(name + ":" + value);
  for (const auto& f : in.fields) cmd += std::string(kCont) + sq(f.Name + (f.File ? "@" : "=") + f.Value);
  if (!in.bodyFile.empty()) return cmd + " < " + sq(in.bodyFile);
  // printf '%s' adds no line feed and leaves percent signs and backslashes in the body alone.
  if (!in.body.empty()) return "printf '%s' " + sq(in.body) + " | " + cmd;
  return cmd;
}

std::string powershell(const Input& in) {
  std::vector<std::string> l = {"$headers = @{"};
  for (const auto& [name, value] : in.headers) {
    // Content-Type travels in the -ContentType argument below instead.
    if (base::EqualFold(name, "Content-Type")) continue;
    l.push_back("  " + psStr(name) + " = " + psStr(value));
  }
  l.push_back("}");
  if (!in.body.empty()) {
    // A here-string opens at the end of a line and closes at the start of one, so each marker gets
    // its own line.
    l.push_back("$body = @'");
    l.emplace_back(in.body);
    l.push_back("'@");
  }
  std::string call = "$response = Invoke-RestMethod -Method " + std::string(in.method) + " -Uri " + psStr(in.url) +
                     " -Headers $headers";
  if (std::string ct = header(in.headers, "Content-Type"); !ct.empty()) call += " -ContentType " + psStr(ct);
  if (!in.body.empty()) call += " -Body $body";
  l.push_back(call);
  // ConvertTo-Json stops at two levels by default.
  l.push_back("$response | ConvertTo-Json -Depth 10");
  return joinLines(l);
}

}  // namespace corvane::codegen
