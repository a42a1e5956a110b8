// HTTP Archive captures as browsers save them. The capture is a log of what a page did, so
// the reader keeps the API traffic: one request per method and address, the responses seen
// as its examples; static files, preflights, cookies and transport headers are left behind.

#include <map>
#include <memory>
#include <set>
#include <unordered_set>

#include "core/base/base64.h"
#include "core/base/format.h"
#include "core/base/http.h"
#include "core/base/text.h"
#include "core/base/utf8.h"
#include "core/importer/internal.h"

namespace corvane::importer {
namespace {

using collection::KV;

// Counted in bytes of the escaped path; the cut affects only the request's name, never its URL.
constexpr size_t kMaxNamePath = 80;
// harAddExample keeps one example per status, so a request ends up with at most five different
// statuses.
constexpr size_t kMaxExamples = 5;
constexpr size_t kMaxWSMessages = 20;
constexpr size_t kMaxExampleBody = 1u << 20;

using Set = std::unordered_set<std::string_view>;

// Entries must be lower case, because harStatic lowers the resource type before looking it up
// here.
const Set& staticTypes() {
  static const Set s = {"image", "font",      "stylesheet", "script",
                        "media", "manifest", "texttrack",  "ping", "csp_violation_report"};
  return s;
}

// Matched anywhere in the lower-cased content type, so "javascript" covers both text/javascript
// and application/javascript; charset=utf-8.
constexpr std::string_view kStaticMime[] = {"image/",   "font/",      "video/",           "audio/",
                                            "text/css", "javascript", "application/font", "application/x-font"};

constexpr std::string_view kStaticEndings[] = {".js",  ".mjs",  ".css", ".map",  ".png",  ".jpg", ".jpeg", ".gif",
                                               ".svg", ".ico",  ".webp", ".avif", ".woff", ".woff2", ".ttf", ".otf",
                                               ".eot", ".mp4", ".webm", ".mp3",  ".wav",  ".ogg"};

const Set& droppedRequestHeaders() {
  static const Set s = {"accept-encoding", "content-length",           "host",     "connection",
                        "keep-alive",      "upgrade-insecure-requests", "priority", "pragma",
                        "cache-control",   "upgrade"};
  return s;
}

// Content-Encoding and Content-Length describe the bytes on the wire, while an example stores the
// decoded body, so they would no longer fit it.
const Set& droppedResponseHeaders() {
  static const Set s = {"content-encoding", "content-length", "transfer-encoding", "connection", "keep-alive"};
  return s;
}

// These headers are kept on import; harHeaders uses the list only to decide when to warn. Names
// must be lower case.
constexpr std::string_view kAuthHeaders[] = {"authorization", "x-api-key", "x-auth-token"};

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

struct item {
  harEntry* e;
  base::URL u;
  std::string origin;
};

}  // namespace

// A resource type settles the question alone: a "fetch" of /data.js stays, a "script" goes
// whatever its address. Only when the capture gives no type do the response's content type and
// then the path's ending decide.
bool harStatic(const harEntry& e, const base::URL& address) {
  const std::string type = base::ToLower(e.ResourceType);
  if (!type.empty()) return staticTypes().contains(type);
  const std::string mime = base::ToLower(e.Response.Content.MimeType);
  for (std::string_view m : kStaticMime) {
    if (contains(mime, m)) return true;
  }
  const std::string path = base::ToLower(address.path);
  for (std::string_view end : kStaticEndings) {
    if (path.ends_with(end)) return true;
  }
  return false;
}

// OPTIONS by itself is not enough, since a page may call an API with that method. The entry must
// also be marked as a preflight or carry the header that browsers put on one.
bool harPreflight(const harEntry& e) {
  if (!base::EqualFold(e.Request.Method, "OPTIONS")) return false;
  if (base::EqualFold(e.ResourceType, "preflight")) return true;
  for (const harKV& h : e.Request.Headers) {
    if (base::EqualFold(h.Name, "Access-Control-Request-Method")) return true;
  }
  return false;
}

std::vector<KV> harHeaders(const std::vector<harKV>& headers, Result& r, bool requestSide) {
  std::vector<KV> out;
  for (const harKV& h : headers) {
    const std::string test = base::ToLower(base::TrimSpace(std::string_view(h.Name)));
    // Names starting with ":" are HTTP/2 pseudo-headers, and "sec-" names such as Sec-Fetch-Mode
    // are set by the browser itself; neither belongs in a request a user edits.
    if (test.empty() || test.starts_with(":") || test.starts_with("sec-")) continue;
    if (test == "cookie" || test == "set-cookie") {
      r.warn("Cookie из HAR не перенесены: они привязаны к сессии браузера");
      continue;
    }
    if ((requestSide ? droppedRequestHeaders() : droppedResponseHeaders()).contains(test)) continue;
    if (requestSide) {
      for (std::string_view a : kAuthHeaders) {
        if (test == a) {
          r.warn("В HAR есть заголовки авторизации (Authorization и т. п.) — они перенесены как есть; "
                 "проверьте, что токены не попадут в Git");
        }
      }
    }
    out.push_back(makeKV(h.Name, h.Value));
  }
  return out;
}

// nullopt means the request has no body. The form and multipart branches return a body even when
// it has no fields, so the type survives.
std::optional<collection::Body> harBody(const harEntry& e, Result& r) {
  if (!e.Request.PostData) return std::nullopt;
  const harPostData& pd = *e.Request.PostData;
  std::string_view mime = pd.MimeType;
  mime = mime.substr(0, mime.find(';'));
  const std::string type = base::ToLower(base::TrimSpace(mime));
  collection::Body b;
  if (type == "application/x-www-form-urlencoded") {
    b.Type = "form";
    if (!pd.Params.empty()) {
      for (const harKV& p : pd.Params) b.Form.push_back(makeKV(unescape(p.Name), unescape(p.Value)));
    } else {
      // The "?" lets splitURL read the raw text as a query: "a=1&b=2" becomes two form fields.
      b.Form = splitURL("?" + pd.Text).query;
    }
    return b;
  }
  if (type == "multipart/form-data") {
    for (const harKV& p : pd.Params) {
      if (!p.FileName.empty()) {
        b.Multipart.push_back(makeKV(p.Name, p.FileName, false, "file"));
        r.warn("Поле-файл %q без пути — выберите файл после импорта", p.Name);
      } else {
        b.Multipart.push_back(makeKV(p.Name, p.Value));
      }
    }
    // Without parsed parameters the raw text is kept as it stands, boundaries included, because
    // nothing here splits it into parts.
    if (!pd.Params.empty() || pd.Text.empty()) {
      b.Type = "multipart";
    } else {
      b.Type = "text";
      b.Text = pd.Text;
    }
    return b;
  }
  if (pd.Text.empty()) return std::nullopt;
  // The content is examined only when no type was given: "{}" sent as text/plain stays text, and
  // the same bytes without a type become JSON. Searching for "json" also takes types such as
  // application/problem+json.
  if (contains(type, "json") || (type.empty() && looksJSON(pd.Text))) {
    b.Type = "json";
    b.JSON = pd.Text;
  } else if (contains(type, "xml")) {
    b.Type = "xml";
    b.XML = pd.Text;
  } else {
    b.Type = "text";
    b.Text = pd.Text;
  }
  return b;
}

bool harTextMime(std::string_view mimeType) {
  const std::string t = base::ToLower(mimeType);
  return t.empty() || t.starts_with("text/") || contains(t, "json") || contains(t, "xml") ||
         contains(t, "javascript") || contains(t, "x-www-form-urlencoded") || contains(t, "event-stream");
}

// The first response of each status wins and later ones are ignored. The body is moved out of the
// entry, so an entry must not be passed here twice.
void harAddExample(collection::Request& req, harEntry& e, Result& r) {
  harResponse& resp = e.Response;
  if (resp.Status < 1 || req.Examples.size() >= kMaxExamples) return;
  for (const auto& ex : req.Examples) {
    if (ex.Status == resp.Status) return;
  }
  collection::Example ex;
  std::string reason = resp.StatusText;
  // HTTP/2 carries no reason phrase, so 200 with an empty text is named "200 OK" from the standard
  // table. Above 999 the phrase stays empty and the outer trim removes the trailing space.
  if (base::TrimSpace(std::string_view(reason)).empty()) {
    reason = resp.Status <= 999 ? std::string(base::StatusText(static_cast<int>(resp.Status))) : std::string();
  }
  ex.Name = base::TrimSpace(base::Format("%d %s", resp.Status, reason));
  ex.Status = resp.Status;
  ex.Headers = harHeaders(resp.Headers, r, false);
  if (base::EqualFold(resp.Content.Encoding, "base64")) {
    // Binary bodies are never stored: only decoded text of a text type is kept.
    auto raw = base::Base64Decode(resp.Content.Text, base::Base64::Std);
    // When any of the three checks fails, the example still keeps its status and headers, with an
    // empty body.
    if (raw && base::ValidUTF8(*raw) && harTextMime(resp.Content.MimeType)) ex.Body = std::move(*raw);
  } else {
    // Each entry's response is taken once, so its body moves instead of being copied.
    ex.Body = std::move(resp.Content.Text);
  }
  // Measured after decoding, so base64 overhead does not count; a body of exactly 1,048,576 bytes
  // is kept.
  if (ex.Body.size() > kMaxExampleBody) {
    ex.Body.clear();
    r.warn("Слишком большие тела ответов (больше 1 МБ) не сохранены в примеры");
  }
  // Taken from the request as it is now, so its URL, headers and body must be filled in before
  // this call. For a repeated entry it shows the first entry's request.
  ex.Request = req.ExampleRequest();
  req.Examples.push_back(std::move(ex));
}

// Works in two passes: the first filters the entries and counts them per origin, the second builds
// requests. They cannot be merged, because the main origin must be known before any address is
// rewritten to {{baseUrl}}.
base::Result<Result> HAR(std::string_view data) {
  auto entries = decodeHAR(data);
  if (!entries) return base::Fail(base::Error(base::Format("HAR: %w", entries.error())).Wrapping(entries.error()));

  std::vector<item> items;
  std::map<std::string, int64_t> counts;  // ordered, so ties go to the first in byte order
  int64_t skipped = 0;
  for (harEntry& e : *entries) {
    auto u = base::ParseURL(e.Request.URL);
    // Addresses without a host, such as data: ones, are dropped silently and not counted among the
    // skipped.
    if (!u || u->host.empty()) continue;
    if (u->scheme != "http" && u->scheme != "https" && u->scheme != "ws" && u->scheme != "wss") continue;
    if (harStatic(e, *u) || harPreflight(e)) {
      ++skipped;
      continue;
    }
    std::string origin = u->scheme + "://" + u->host;
    ++counts[origin];
    items.push_back({&e, std::move(*u), std::move(origin)});
  }
  std::string main;
  int64_t best = 0;
  for (const auto& [origin, n] : counts) {
    if (n > best) {
      best = n;
      main = origin;
    }
  }

  Result r = newResult("har", main.empty() ? "HAR" : main.substr(main.find("://") + 3));
  if (!main.empty()) r.addVar("baseUrl", main);
  if (skipped) r.warn("Пропущено статических файлов и preflight-запросов: %d", skipped);

  // Requests stay changeable here until the result is returned: later entries add examples.
  std::map<std::string, std::shared_ptr<collection::Request>, std::less<>> made;
  // Keyed by origin, not host, so http and ws on the same host and port get separate folders with
  // the same name.
  std::map<std::string, std::shared_ptr<collection::Folder>, std::less<>> folders;
  for (const item& it : items) {
    harEntry& e = *it.e;
    std::string method = base::ToUpper(e.Request.Method);
    if (base::TrimSpace(std::string_view(method)).empty()) method = "GET";
    // The key holds the whole address with its query: /books?limit=10 and /books?limit=20 become
    // two requests, both named "GET /books".
    const std::string key = method + " " + e.Request.URL;
    if (auto found = made.find(key); found != made.end()) {
      harAddExample(*found->second, e, r);
      continue;
    }

    std::string address = e.Request.URL;
    if (it.origin == main) address = "{{baseUrl}}" + std::string(base::TrimPrefix(std::string_view(address), main));
    SplitURL split = splitURL(address);
    std::string path = it.u.EscapedPath();
    if (path.empty()) path = "/";
    if (path.size() > kMaxNamePath) path = path.substr(0, kMaxNamePath) + "…";

    auto req = std::make_shared<collection::Request>();
    req->Type = "http";
    req->Method = method;
    req->URL = std::move(split.base);
    req->Params = std::move(split.query);
    req->Name = method + " " + path;
    req->Headers = harHeaders(e.Request.Headers, r, true);
    if (it.u.scheme.starts_with("ws")) {
      req->Type = "websocket";
      req->Method.clear();
      req->Name = "WS " + path;
      // A WebSocket request keeps its query in the address, so the parameters are joined back and
      // the list is cleared to avoid holding them twice.
      req->URL = collection::URLWithQuery(req->URL, req->Params);
      req->Params.clear();
      collection::WebSocket ws;
      for (const harWSMessage& m : e.WSMessages) {
        if (ws.Messages.size() >= kMaxWSMessages) break;
        // Opcode 1 is a text frame. Received and binary frames are passed over before the limit
        // counts them, so kept messages are numbered from 1 without gaps.
        if (m.Type != "send" || m.Opcode != 1) continue;
        ws.Messages.push_back({base::Format("message %d", ws.Messages.size() + 1), m.Data});
      }
      if (!ws.Messages.empty()) req->WebSocket = std::move(ws);
    } else {
      req->Body = harBody(e, r);
      harAddExample(*req, e, r);
    }
    // The map shares the request with the result, so examples added by later entries show up in
    // the request already filed.
    made.emplace(key, req);

    if (it.origin == main) {
      r.Root.Requests.push_back(req);
      continue;
    }
    auto& folder = folders[it.origin];
    // The lookup above creates a null pointer for a new origin; folders therefore appear in the
    // order their origins first occur, not in the map's order.
    if (!folder) {
      folder = std::make_shared<collection::Folder>();
      folder->Name = it.u.host;
      r.Root.Folders.push_back(folder);
    }
    folder->Requests.push_back(req);
  }
  return r;
}

}  // namespace corvane::importer
