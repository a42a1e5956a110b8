/*
 * Finds the described operation for a method and URL and holds a response against it. Spec::Check
 * asks match for the operation and hands it to checkResponse, which narrows step by step: status
 * entry, content type, schema, parsed body. A stage that cannot go on adds a problem or just
 * returns, while missing headers are collected and the work continues. Problems gather in a
 * checker made for each call, and Check turns its contents into the Result.
 */
#include <re2/re2.h>

#include <algorithm>

#include "core/base/json.h"
#include "core/base/text.h"
#include "core/base/url.h"
#include "core/contract/internal.h"
#include "core/i18n/i18n.h"

namespace corvane::contract {

namespace {

// The brace count tells "{id}" from "{a}-{b}", which also starts and ends with braces but holds
// literal text between them.
bool bareParameter(const std::string& lit) {
  return lit.size() >= 2 && lit.front() == '{' && lit.back() == '}' &&
         std::count(lit.begin(), lit.end(), '{') == 1;
}

// The score of a match, or -1.
int matchSegs(std::span<const std::string> req, const Segments& tmpl) {
  if (req.size() != tmpl.size()) return -1;
  int score = 0;
  for (size_t i = 0; i < req.size(); ++i) {
    const Segment& t = tmpl[i];
    if (t.lit.find('{') == std::string::npos) {
      if (req[i] != t.lit) return -1;
      // A literal is worth 2, a parameter with text around it 1 and a bare parameter 0.
      // "/files/a.json" therefore scores 3 against /files/{name}.json and 2 against /files/{name},
      // and the more specific template wins.
      score += 2;
    } else {
      // A null pattern is one that did not compile; such a template matches nothing.
      if (!t.re || !re2::RE2::FullMatch(req[i], *t.re)) return -1;
      score += bareParameter(t.lit) ? 0 : 1;
    }
  }
  return score;
}

// Names are compared without regard to case. The view points into r and must not outlive it. An
// absent header and an empty first value look the same to the caller.
std::string_view headerValue(const Response& r, std::string_view name) {
  for (const auto& [k, vals] : r.Header) {
    if (k.size() == name.size() && lower(k) == lower(name) && !vals.empty()) return vals.front();
  }
  return {};
}

// An empty type counts as JSON. Only the Swagger 2.0 branch of checkResponse gets here with one,
// as the other branch returns first.
bool jsonType(const std::string& ct) {
  return ct.empty() || ct == "application/json" || ct.ends_with("+json") || ct.ends_with("/json");
}

const Value* member(const Value& v, const char* key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

}  // namespace

// Which entry of a map of media ranges fits the content type; null when none fits.
const Value* pickMedia(const Value& media, const std::string& ct) {
  // An entry whose value is null still counts as a match, so it is returned as this shared empty
  // object; a null result is kept for "nothing fits".
  static const Value empty = Value::object();
  std::string mainRange = ct.substr(0, ct.find('/')) + "/*";
  const Value* best = nullptr;
  int bestRank = 3;
  for (const auto& [key, val] : media.items()) {
    std::string k = mediaKey(key);
    int rank = k == ct ? 0 : k == mainRange ? 1 : k == "*/*" ? 2 : 3;
    if (rank < bestRank) {
      bestRank = rank;
      best = val.is_null() ? &empty : &val;
    }
  }
  return best;
}

const contract::Operation* Spec::match(std::string_view method, std::string_view url) const {
  auto parsed = base::ParseURL(url);
  if (!parsed) return nullptr;
  std::string escaped = parsed->EscapedPath();
  std::string_view path = escaped;
  std::vector<std::string> segs;
  for (size_t i = 0; i <= path.size();) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) {
      auto piece = path.substr(i, j - i);
      // The path is split before decoding, so an encoded slash, as in a%2Fb, stays inside one
      // segment. A piece that cannot be decoded is compared as it stands.
      segs.push_back(base::PathUnescape(piece).value_or(std::string(piece)));
    }
    i = j + 1;
  }
  std::string m(method);
  std::transform(m.begin(), m.end(), m.begin(), ::toupper);
  std::span<const std::string> all(segs);
  // The first pass needs a server prefix, the second takes the path without one. A match in the
  // first pass wins even if the second would score higher.
  for (int pass = 0; pass < 2; ++pass) {
    const contract::Operation* best = nullptr;
    int bestScore = -1;
    for (const auto& op : ops_) {
      if (op.method != m) continue;
      auto tryPrefix = [&](const Segments& prefix) {
        // first() and subspan() below require the path to be at least as long as the prefix.
        if (all.size() < prefix.size()) return;
        int a = matchSegs(all.first(prefix.size()), prefix);
        if (a < 0) return;
        int b = matchSegs(all.subspan(prefix.size()), op.segs);
        if (b < 0) return;
        // Strictly greater, so on a tie the earlier operation in ops_ stays: "/a/b" scores 2 for
        // both /a/{x} and /{y}/b.
        if (a + b > bestScore) {
          bestScore = a + b;
          best = &op;
        }
      };
      if (pass == 0) {
        for (const auto& prefix : op.prefixes) tryPrefix(prefix);
      } else {
        tryPrefix({});
      }
    }
    if (best) return best;
  }
  return nullptr;
}

std::string Spec::Operation(std::string_view method, std::string_view url) const {
  const contract::Operation* op = match(method, url);
  return op ? op->Name() : "";
}

namespace {

void checkResponse(checker& c, const Operation& op, const Response& resp) {
  const Spec& spec = c.spec;
  // Stands in for a missing "responses" member. It resolves to itself and has no members, so the
  // status is reported as not described.
  static const Value none;
  const Value* rawResponses = member(*op.op, "responses");
  auto responses = spec.resolve(rawResponses ? *rawResponses : none);
  if (!responses) {
    c.add("", responses.error().message());
    return;
  }
  std::string digit = std::to_string(resp.Status).substr(0, 1);
  // Most specific first: 404 tries "404", "4XX", "4xx" and then "default".
  std::string keys[] = {std::to_string(resp.Status), digit + "XX", digit + "xx", "default"};
  const Value* raw = nullptr;
  std::string statusKey;
  for (const auto& k : keys) {
    if ((raw = member(**responses, k.c_str()))) {
      statusKey = k;
      break;
    }
  }
  if (!raw) {
    c.add("", i18n::Tf("статус %d не описан в спецификации", resp.Status));
    return;
  }
  auto response = spec.resolve(*raw);
  if (!response) {
    c.add("", response.error().message());
    return;
  }
  const Value& r = **response;
  std::string ct;
  if (auto h = headerValue(resp, "Content-Type"); !h.empty()) ct = mediaKey(h);

  const Value* schema = nullptr;
  if (spec.Version == "2.0") {
    schema = member(r, "schema");
    const Value* produces = member(*op.op, "produces");
    // The operation's own list replaces the document's; the two are not merged.
    if (!produces) produces = member(spec.rootDoc(), "produces");
    if (!ct.empty() && schema && produces && produces->is_array() && !produces->empty()) {
      // The list becomes a map with null values so that pickMedia can apply the same range rules
      // to it.
      Value ranges = Value::object();
      for (const auto& p : *produces) ranges[str(p)] = nullptr;
      if (!pickMedia(ranges, ct)) {
        c.add("", i18n::Tf("Content-Type %s не описан для статуса %s", ct, statusKey));
        return;
      }
    }
  } else {
    if (const Value* headers = member(r, "headers"); headers && headers->is_object()) {
      for (const auto& [name, h] : headers->items()) {
        if (lower(name) == "content-type") continue;
        auto ho = spec.resolve(h);
        // A header definition that cannot be resolved is passed over without a problem.
        if (!ho || !(*ho)->is_object()) continue;
        auto req = (*ho)->find("required");
        if (req != (*ho)->end() && req->is_boolean() && req->get<bool>() && headerValue(resp, name).empty()) {
          c.add("", i18n::Tf("обязательный заголовок %s отсутствует", name));
        }
      }
    }
    const Value* content = member(r, "content");
    if (!content || !content->is_object() || content->empty()) return;
    if (ct.empty()) {
      if (!resp.Body.empty()) c.add("", i18n::T("нет заголовка Content-Type"));
      return;
    }
    const Value* media = pickMedia(*content, ct);
    if (!media) {
      c.add("", i18n::Tf("Content-Type %s не описан для статуса %s", ct, statusKey));
      return;
    }
    // If the media entry does not resolve, schema stays null and the check ends quietly below.
    if (auto mo = spec.resolve(*media); mo) schema = member(**mo, "schema");
  }
  // A truncated body is not parsed, since a cut alone would make it invalid JSON.
  if (!schema || resp.Truncated || !jsonType(ct) || base::TrimSpace(resp.Body).empty()) return;
  auto body = base::ParseJSON(resp.Body);
  if (!body) {
    c.add("", i18n::Tf("тело не JSON: %v", body.error().message()));
    return;
  }
  c.validate(*schema, *body, Path{});
}

}  // namespace

Result Spec::Check(std::string_view method, std::string_view url, const Response& resp) const {
  Result res;
  const contract::Operation* op = match(method, url);
  // A default Result holds an empty list, which is how callers see that no operation matched.
  if (!op) return res;
  res.Operation = op->Name();
  checker c(*this);
  checkResponse(c, *op, resp);
  if (c.probs.empty() && !c.full) {
    res.Problems.reset();
    return res;
  }
  res.Problems = std::move(c.probs);
  // The closing line is added on top of the capped list and is not a warning.
  if (c.full) res.Problems->push_back(Problem{"", i18n::Tf("показаны первые %d проблем", kProblemCap), false});
  return res;
}

}  // namespace corvane::contract
