// Formatting a request record by the collection's indentation. Only changed fields are
// assigned, so a caller that compares records sees exactly what formatting did.

#include <algorithm>

#include "core/base/text.h"
#include "core/style/internal.h"
#include "core/style/style.h"

namespace corvane::style {

// An empty result means formatting is off, and Format stops on it. Tabs win over Indent, and
// widths above 8 are cut, so 12 gives eight spaces.
std::string IndentOf(const collection::Style* style) {
  if (!style) return {};
  if (style->Tabs) return "\t";
  if (style->Indent > 0) return std::string(size_t(std::min<int64_t>(style->Indent, 8)), ' ');
  return {};
}

// A header that is present but blank gives the same empty result as no header, so
// formatExampleBody then goes by the first bytes.
std::string contentType(const std::vector<collection::KV>& headers) {
  for (const auto& h : headers) {
    if (base::EqualFold(h.Name, "Content-Type")) return base::ToLower(h.Value);
  }
  return {};
}

std::optional<collection::Body> formatBody(const std::optional<collection::Body>& body,
                                           std::string_view unit) {
  if (!body) return std::nullopt;
  // Points at the member that matches the body type, so the comparison and the assignment below
  // serve both formats.
  std::string collection::Body::*field = nullptr;
  std::pair<std::string, bool> r;
  if (body->Type == "json") {
    field = &collection::Body::JSON;
    r = JSON(body->JSON, unit);
  } else if (body->Type == "xml") {
    field = &collection::Body::XML;
    r = XML(body->XML, unit);
  } else {
    return std::nullopt;
  }
  // Refused text and text that is already formatted both count as no change. The copy is made only
  // after this test.
  if (!r.second || r.first == (*body).*field) return std::nullopt;
  collection::Body copy = *body;
  copy.*field = std::move(r.first);
  return copy;
}

namespace {

// An example's body by its content type, or by its first bytes when it has none.
std::optional<std::string> formatExampleBody(const collection::Example& ex, std::string_view unit) {
  // Encoded bytes are not text to indent, and an example with events is left alone whatever its
  // type says.
  if (ex.BodyEncoding == "base64" || !ex.Events.empty()) return std::nullopt;
  std::string ct = contentType(ex.Headers);
  std::string_view t = base::TrimSpace(ex.Body);
  std::pair<std::string, bool> r;
  // A substring test, so "application/json; charset=utf-8" matches. The first bytes count only
  // without a content type: "{..}" sent as text/plain stays as it is.
  if (ct.find("json") != std::string::npos || (ct.empty() && (t.starts_with("{") || t.starts_with("[")))) {
    r = JSON(ex.Body, unit);
  } else if (ct.find("xml") != std::string::npos || (ct.empty() && t.starts_with("<?xml"))) {
    r = XML(ex.Body, unit);
  } else {
    return std::nullopt;
  }
  if (!r.second || r.first == ex.Body) return std::nullopt;
  return std::move(r.first);
}

// A JSON text field re-indented; true when it changed.
bool formatJSONField(std::string& field, std::string_view unit) {
  auto [text, ok] = JSON(field, unit);
  if (!ok || text == field) return false;
  field = std::move(text);
  return true;
}

}  // namespace

// Each part is formatted independently: one that is refused stays as it was and does not stop the
// others. The result is true when at least one was rewritten.
bool Format(collection::Request* request, const collection::Style* style) {
  std::string unit = IndentOf(style);
  if (!request || unit.empty()) return false;
  bool changed = false;
  if (auto b = formatBody(request->Body, unit)) {
    request->Body = std::move(b);
    changed = true;
  }
  // The compound assignment does not short-circuit, so the field is formatted even when changed is
  // already true.
  if (request->GraphQL) changed |= formatJSONField(request->GraphQL->Variables, unit);
  if (request->GRPC) changed |= formatJSONField(request->GRPC->Message, unit);
  for (auto& ex : request->Examples) {
    if (auto body = formatExampleBody(ex, unit)) {
      ex.Body = std::move(*body);
      changed = true;
    }
    if (ex.Request) {
      if (auto b = formatBody(ex.Request->Body, unit)) {
        ex.Request->Body = std::move(b);
        changed = true;
      }
    }
  }
  return changed;
}

}  // namespace corvane::style
