// One cURL command line, as copied from a browser, a terminal or documentation, as one HTTP
// request. The text alone is read: no file the command names is opened.

#include <cstddef>
#include <memory>
#include <optional>

#include "core/base/hex.h"
#include "core/base/text.h"
#include "core/base/url.h"
#include "core/base/utf8.h"
#include "core/importer/internal.h"

namespace corvane::importer {
namespace {

using collection::KV;

// Turns a pasted command line into a request in stages. Line continuations and caret escapes are
// folded away, the text is cut into words by shell quoting rules, and the words are walked left to
// right through the option table. The walk gathers the address, method, data parts, form fields
// and credentials in local variables; method, authentication and body are settled after the last
// word, because a later option can still change them. Failures come back as a Result, while
// references to files become warnings and the import goes on. A thin wrapper then packs the one
// request as a collection.
enum class Opt { Method, Header, Data, DataRaw, JSON, URLEncode, Form, FormString, User, Agent, Referer, Cookie,
                 Head, Get, URL, Skip };

std::optional<Opt> option(std::string_view w) {
  static const std::vector<std::pair<std::string_view, Opt>> table = {
      {"-X", Opt::Method}, {"--request", Opt::Method}, {"-H", Opt::Header}, {"--header", Opt::Header},
      {"-d", Opt::Data}, {"--data", Opt::Data}, {"--data-raw", Opt::DataRaw}, {"--data-binary", Opt::Data},
      {"--data-ascii", Opt::Data}, {"--json", Opt::JSON}, {"--data-urlencode", Opt::URLEncode},
      {"-F", Opt::Form}, {"--form", Opt::Form}, {"--form-string", Opt::FormString}, {"-u", Opt::User},
      {"--user", Opt::User}, {"-A", Opt::Agent}, {"--user-agent", Opt::Agent}, {"-e", Opt::Referer},
      {"--referer", Opt::Referer}, {"-b", Opt::Cookie}, {"--cookie", Opt::Cookie}, {"-I", Opt::Head},
      {"--head", Opt::Head}, {"-G", Opt::Get}, {"--get", Opt::Get}, {"--url", Opt::URL},
      // Transfer settings with an argument that a request record does not hold.
      {"-o", Opt::Skip}, {"--output", Opt::Skip}, {"-m", Opt::Skip}, {"--max-time", Opt::Skip},
      {"--connect-timeout", Opt::Skip}, {"-w", Opt::Skip}, {"--write-out", Opt::Skip}, {"-x", Opt::Skip},
      {"--proxy", Opt::Skip}, {"--retry", Opt::Skip}, {"-T", Opt::Skip}, {"--upload-file", Opt::Skip},
      {"--cacert", Opt::Skip}, {"--cert", Opt::Skip}, {"--key", Opt::Skip}, {"-c", Opt::Skip},
      {"--cookie-jar", Opt::Skip}, {"--resolve", Opt::Skip}, {"--limit-rate", Opt::Skip}, {"-r", Opt::Skip},
      {"--range", Opt::Skip}, {"-y", Opt::Skip}, {"-Y", Opt::Skip}, {"--max-redirs", Opt::Skip},
      {"--interface", Opt::Skip}, {"--retry-delay", Opt::Skip}, {"--retry-max-time", Opt::Skip},
      {"--proto", Opt::Skip}, {"--ciphers", Opt::Skip}, {"--unix-socket", Opt::Skip},
      {"--dns-servers", Opt::Skip}, {"--expect100-timeout", Opt::Skip}, {"--keepalive-time", Opt::Skip},
  };
  for (const auto& [name, o] : table) {
    if (name == w) return o;
  }
  return std::nullopt;
}

// Skip counts as taking an argument, which is what removes the ignored value from the words. A
// flag without an argument must therefore not be listed as Skip: it would swallow the word after
// it.
bool takesArgument(Opt o) { return o != Opt::Head && o != Opt::Get; }

// The length of the word-ending blank at s[i], or 0. U+00A0 counts: documentation pages set
// the blanks of a command as non-breaking spaces.
size_t blankAt(std::string_view s, size_t i) {
  // The caller advances by the returned length, so it has to match the bytes of the blank. s[i] is
  // read unchecked: i must be below s.size().
  if (s[i] == ' ' || s[i] == '\t' || s[i] == '\n') return 1;
  return s.substr(i).starts_with("\xC2\xA0") ? 2 : 0;
}

}  // namespace

std::string normalizeCurl(std::string_view text) {
  // CRLF has to go first: a continuation pasted with Windows line ends is backslash, CR, LF, and
  // the next replacement looks for the backslash directly before the LF.
  std::string s = base::ReplaceAll(text, "\r\n", "\n");
  s = base::ReplaceAll(s, "\\\n", " ");
  // A caret before a quote or a line end marks a command for the Windows prompt. Without one the
  // carets are ordinary characters and the text is returned with them in place.
  if (s.find("^\"") == std::string::npos && s.find("^\n") == std::string::npos) return s;
  s = base::ReplaceAll(s, "^\n", " ");
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // The caret is dropped and the next character copied unexamined, so ^^ gives one caret and
    // ^\^" gives \", which shellSplit later reads as a quote inside double quotes. A caret at the
    // very end has nothing to escape and is kept.
    if (s[i] == '^' && i + 1 < s.size()) {
      out += s[++i];
      continue;
    }
    out += s[i];
  }
  return out;
}

// Builds one word at a time in cur. A closing quote does not end the word, so neighbouring pieces
// join: a'b c'"d" is the single word ab cd. Variables, globs and pipes are not interpreted; their
// characters are copied. An unclosed quote fails the whole split.
base::Result<std::vector<std::string>> shellSplit(std::string_view s) {
  std::vector<std::string> words;
  std::string cur;
  // Tracked apart from cur, because a word may be empty: -d '' has to yield an empty argument, or
  // the option would take the word after it.
  bool inWord = false;
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    char c = s[i];
    if (size_t blank = blankAt(s, i)) {
      if (inWord) words.push_back(std::move(cur));
      // A moved-from string has unspecified content, so it is cleared before the next word starts.
      cur.clear();
      inWord = false;
      i += blank;
      continue;
    }
    inWord = true;
    if (c == '\'') {
      // Nothing is escaped inside single quotes, so the next quote closes the piece. The common
      // 'it'\''s' is read as three joined pieces: it, an escaped quote, and s.
      size_t end = s.find('\'', i + 1);
      if (end == std::string_view::npos) return base::Fail(i18n::Errorf("незакрытая одинарная кавычка"));
      cur.append(s.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    if (c == '"') {
      ++i;
      for (;;) {
        if (i >= n) return base::Fail(i18n::Errorf("незакрытая двойная кавычка"));
        char d = s[i];
        if (d == '"') {
          ++i;
          break;
        }
        // Inside double quotes a backslash escapes just the characters tested below. Before
        // another character both are kept, so "\d" stays a backslash and a d.
        if (d == '\\' && i + 1 < n) {
          char e = s[i + 1];
          if (e == '"' || e == '\\' || e == '$' || e == '`' || e == '\n') {
            cur += e;
            i += 2;
            continue;
          }
        }
        cur += d;
        ++i;
      }
      continue;
    }
    if (c == '$' && i + 1 < n && s[i + 1] == '\'') {
      // Escapes as the shell reads them: \n \r \t; \uHHHH (one to four hexadecimal digits) and
      // \UHHHHHHHH (one to eight) as the character; \xHH (one or two) and \NNN (one to three
      // octal digits) as the byte; any other character stands for itself. A letter escape
      // without its digits stays as written. A NUL made by an escape ends the quoted text: the
      // rest up to the closing quote is dropped.
      i += 2;
      bool cut = false;
      // Up to `most` digits of the base from i on: their value and how many there were.
      auto number = [&](int base, size_t most) {
        auto digit = [&](char ch) { return base == 16 ? base::HexDigit(ch) : ch >= '0' && ch <= '7' ? ch - '0' : -1; };
        uint32_t v = 0;
        size_t k = 0;
        // The digit limit matters: \x414 takes 41, which is A, and leaves the 4 as plain text. The
        // longest number asked for is eight hexadecimal digits, which still fits uint32_t.
        for (int d; k < most && i + k < n && (d = digit(s[i + k])) >= 0; ++k) v = v * uint32_t(base) + uint32_t(d);
        i += k;
        return std::pair{v, k};
      };
      // After a NUL escape the scan goes on, since the closing quote must still be found, but
      // nothing more is appended. The flag belongs to this quoted piece, so text after the quote
      // joins the word again.
      auto put = [&](std::string_view bytes) {
        if (!cut) cur.append(bytes);
      };
      for (;;) {
        if (i >= n) return base::Fail(i18n::Errorf("незакрытая кавычка $'"));
        char d = s[i];
        if (d == '\'') {
          ++i;
          break;
        }
        if (d != '\\') {
          put(std::string_view(&d, 1));
          ++i;
          continue;
        }
        if (i + 1 >= n) return base::Fail(i18n::Errorf("незакрытая кавычка $'"));
        char e = s[i + 1];
        i += 2;
        std::string made;
        switch (e) {
          case 'n': made = "\n"; break;
          case 'r': made = "\r"; break;
          case 't': made = "\t"; break;
          case 'u':
          case 'U': {
            auto [code, digits] = number(16, e == 'u' ? 4 : 8);
            if (digits == 0) made = std::string("\\") + e;
            else if (code == 0) cut = true;
            else base::AppendRune(made, code);
            break;
          }
          case 'x': {
            auto [byte, digits] = number(16, 2);
            if (digits == 0) made = "\\x";
            else if (byte == 0) cut = true;
            else made = std::string(1, static_cast<char>(byte));
            break;
          }
          case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
            --i;  // the first digit is part of the number
            // \101 is 64 + 0 + 1 = 65, the letter A. Three octal digits can reach 511, more than a
            // byte holds, hence the mask below.
            uint32_t value = number(8, 3).first;
            // Like the shell, only the low eight bits count (\400 is a NUL).
            if ((value & 0xFF) == 0) cut = true;
            else made = std::string(1, static_cast<char>(value & 0xFF));
            break;
          }
          default: made = std::string(1, e); break;
        }
        put(made);
      }
      continue;
    }
    if (c == '\\') {
      if (i + 1 < n) {
        cur += s[i + 1];
        i += 2;
      } else {
        cur += c;
        ++i;
      }
      continue;
    }
    cur += c;
    ++i;
  }
  // The last word has no blank behind it to close it.
  if (inWord) words.push_back(std::move(cur));
  return words;
}

// Takes the last two path segments, or the whole path when it is shorter: /v1/users/7/ gives
// users/7 and /users gives users. Without a path the host is the name, and an address that does
// not parse or has no host gets a fixed one.
std::string curlName(std::string_view address) {
  auto u = base::ParseURL(address);
  if (!u || u->host.empty()) return "cURL request";
  std::string_view path = base::Trim(std::string_view(u->path), "/");
  if (path.empty()) return u->host;
  std::vector<std::string_view> segs;
  for (size_t pos = 0;;) {
    size_t slash = path.find('/', pos);
    segs.push_back(path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos));
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
  if (segs.size() <= 2) return std::string(path);
  return std::string(segs[segs.size() - 2]) + "/" + std::string(segs.back());
}

// A guess for data whose command names no content type. Each piece between ampersands needs an
// equals sign: a=1&b=2 passes, while a=1&b, a=1& and the empty text fail. Blanks and brackets rule
// a form out, so refresh_token=<token> is refused and becomes a text body.
bool looksForm(std::string_view text) {
  if (text.find_first_of(" \n{}[]<>") != std::string_view::npos) return false;
  for (size_t pos = 0;;) {
    size_t amp = text.find('&', pos);
    std::string_view piece = text.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
    if (piece.find('=') == std::string_view::npos) return false;
    if (amp == std::string_view::npos) return true;
    pos = amp + 1;
  }
}

// Letter case is ignored and repeated headers of that name go too; the rest keep their order.
std::vector<KV> dropHeader(const std::vector<KV>& headers, std::string_view name) {
  std::vector<KV> out;
  for (const auto& h : headers) {
    if (!base::EqualFold(h.Name, name)) out.push_back(h);
  }
  return out;
}

base::Result<CurlRequest> Curl(std::string_view command) {
  auto split = shellSplit(normalizeCurl(command));
  if (!split) return base::Fail(split.error());
  const std::vector<std::string>& words = *split;
  // A prefix test without regard to case, so curl.exe and CURL pass. The emptiness test must stay
  // first, as words[0] is read after it.
  if (words.empty() || !base::ToLower(words[0]).starts_with("curl")) {
    return base::Fail(i18n::Errorf("команда должна начинаться с curl"));
  }

  CurlRequest out;
  collection::Request& req = out.Request;
  std::string method, address;
  bool head = false, get = false, urlencoded = false, haveAddress = false, jsonHeaders = false;
  std::vector<std::string> data;
  std::vector<KV> multipart;
  std::optional<collection::BasicAuth> basic;

  // An option written --name=value reads as --name value; the value is held here until the
  // next word is asked for.
  std::optional<std::string> pending;
  size_t next = 1;
  auto more = [&] { return pending.has_value() || next < words.size(); };
  // Hands out the held value before the next word. Past the end it returns an empty string, so a
  // command that stops after -H reads as -H with an empty argument.
  auto take = [&]() -> std::string {
    if (pending) {
      std::string w = std::move(*pending);
      pending.reset();
      return w;
    }
    return next < words.size() ? words[next++] : std::string();
  };

  while (more()) {
    std::string w = take();
    if (w.starts_with("--")) {
      // The first equals sign is the cut: --data=a=1 becomes --data with a=1 pending. The value is
      // copied out before resize drops it.
      if (size_t eq = w.find('='); eq != std::string::npos) {
        pending = w.substr(eq + 1);
        w.resize(eq);
      }
    }
    auto opt = option(w);
    if (!opt) {
      // The first bare word is the address and later ones are ignored. Unlisted flags also end up
      // here and are passed over.
      if (!w.starts_with("-") && !haveAddress) {
        address = w;
        haveAddress = true;
      }
      continue;
    }
    std::string arg = takesArgument(*opt) ? take() : std::string();
    switch (*opt) {
      case Opt::Method:
        method = base::ToUpper(arg);
        break;
      case Opt::Header: {
        size_t colon = arg.find(':');
        if (colon == std::string::npos) break;
        req.Headers.push_back(makeKV(std::string(base::TrimSpace(std::string_view(arg).substr(0, colon))),
                                     std::string(base::TrimSpace(std::string_view(arg).substr(colon + 1)))));
        break;
      }
      case Opt::Data:
      case Opt::JSON:
        if (arg.starts_with("@")) {
          out.Warnings.push_back(i18n::Tf("данные из файла (%s) не импортируются", arg));
          break;
        }
        data.push_back(arg);
        // Repeated --json parts are one body: its two headers go in once.
        if (*opt == Opt::JSON && !jsonHeaders) {
          jsonHeaders = true;
          req.Headers.push_back(makeKV("Content-Type", "application/json"));
          req.Headers.push_back(makeKV("Accept", "application/json"));
        }
        break;
      // Unlike --data, a leading @ is plain text here, so there is no file check.
      case Opt::DataRaw: data.push_back(arg); break;
      case Opt::URLEncode: {
        // The name is kept as written and the value escaped: q=a b&c becomes q=a+b%26c. The parts
        // are later joined with ampersands, and an unescaped one would split the value in two.
        size_t eq = arg.find('=');
        if (eq == std::string::npos) {
          data.push_back(base::QueryEscape(arg));
        } else {
          data.push_back(arg.substr(0, eq) + "=" + base::QueryEscape(std::string_view(arg).substr(eq + 1)));
        }
        urlencoded = true;
        break;
      }
      case Opt::Form:
      case Opt::FormString: {
        size_t eq = arg.find('=');
        KV f;
        f.Name = arg.substr(0, eq);
        if (eq != std::string::npos) f.Value = arg.substr(eq + 1);
        // --form-string takes a leading @ literally. With -F the field keeps its name and place
        // but is emptied and disabled.
        if (*opt == Opt::Form && f.Value.starts_with("@")) {
          out.Warnings.push_back(i18n::Tf("файлы в form-data не импортируются (%s)", f.Name));
          f.Value.clear();
          f.Disabled = true;
        }
        multipart.push_back(std::move(f));
        break;
      }
      case Opt::User:
        // An empty argument withdraws credentials given earlier. Otherwise the first colon is the
        // border: alice:s3:cret is user alice with password s3:cret.
        if (arg.empty()) {
          basic.reset();
        } else {
          size_t colon = arg.find(':');
          basic = collection::BasicAuth{arg.substr(0, colon), colon == std::string::npos ? "" : arg.substr(colon + 1)};
        }
        break;
      case Opt::Agent: req.Headers.push_back(makeKV("User-Agent", arg)); break;
      case Opt::Referer: req.Headers.push_back(makeKV("Referer", arg)); break;
      case Opt::Cookie: req.Headers.push_back(makeKV("Cookie", arg)); break;
      case Opt::Head: head = true; break;
      case Opt::Get: get = true; break;
      case Opt::URL:
        // Replaces an address found earlier, and marks it as found so that a later bare word does
        // not replace this one.
        address = arg;
        haveAddress = true;
        break;
      case Opt::Skip: break;
    }
  }
  if (address.empty()) return base::Fail(i18n::Errorf("в команде curl не найден URL"));

  // The query pairs move to Params and the rest becomes the URL, so the request's name is made
  // without the query.
  SplitURL parts = splitURL(address);
  req.Type = "http";
  req.URL = parts.base;
  req.Params = std::move(parts.query);
  req.Name = curlName(req.URL);

  if (head) {
    req.Method = "HEAD";
  } else if (!method.empty()) {
    // An explicit -X beats the defaults below. There, data means POST unless -G moves it into the
    // query, and form fields mean POST even with -G.
    req.Method = method;
  } else if ((!data.empty() && !get) || !multipart.empty()) {
    req.Method = "POST";
  } else {
    req.Method = "GET";
  }

  // Always set, so a pasted request never inherits a folder's authentication.
  req.Auth.emplace();
  if (basic) {
    req.Auth->Type = "basic";
    req.Auth->Basic = *basic;
  } else {
    req.Auth->Type = "none";
    // Headers are searched only when -u gave nothing. A bearer token moves into Auth and its
    // header is erased, so the credentials are held once. Erasing invalidates h and shifts the
    // later elements, so the loop must stop there. Other schemes stay ordinary headers.
    for (size_t i = 0; i < req.Headers.size(); ++i) {
      const KV& h = req.Headers[i];
      if (!base::EqualFold(h.Name, "Authorization")) continue;
      if (h.Value.starts_with("Bearer ")) {
        req.Auth->Type = "bearer";
        req.Auth->Bearer = collection::BearerAuth{h.Value.substr(7)};
        req.Headers.erase(req.Headers.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }

  std::string contentType;
  // A later Content-Type overrides an earlier one. Lower case lets the searches below ignore how
  // it was written.
  for (const auto& h : req.Headers) {
    if (base::EqualFold(h.Name, "Content-Type")) contentType = base::ToLower(h.Value);
  }

  if (!multipart.empty()) {
    req.Body.emplace();
    req.Body->Type = "multipart";
    req.Body->Multipart = std::move(multipart);
    // A multipart type must name the boundary that the body really uses, and a header copied from
    // the command cannot know it.
    req.Headers = dropHeader(req.Headers, "Content-Type");
  } else if (!data.empty() && get) {
    for (const auto& part : data) {
      // The leading ? makes splitURL read the part as a query, which also undoes the escaping of
      // --data-urlencode. The pairs follow those of the address: ?x=1 with -d limit=5 gives x,
      // then limit.
      for (auto& kv : splitURL("?" + part).query) req.Params.push_back(std::move(kv));
    }
  } else if (!data.empty()) {
    std::string text;
    for (size_t i = 0; i < data.size(); ++i) {
      if (i) text += '&';
      text += data[i];
    }
    collection::Body body;
    // A named content type decides; the text is inspected only when there is none. The match is on
    // part of the name, so application/vnd.api+json counts as JSON. What no branch claims becomes
    // text.
    if (contentType.find("json") != std::string::npos || (contentType.empty() && looksJSON(text))) {
      body.Type = "json";
      body.JSON = std::move(text);
    } else if (contentType.find("xml") != std::string::npos) {
      body.Type = "xml";
      body.XML = std::move(text);
    } else if (contentType.find("x-www-form-urlencoded") != std::string::npos ||
               (contentType.empty() && (urlencoded || looksForm(text)))) {
      body.Type = "form";
      body.Form = splitURL("?" + text).query;
      req.Headers = dropHeader(req.Headers, "Content-Type");
    } else {
      body.Type = "text";
      body.Text = std::move(text);
      // curl labels data without a type of its own as a form whatever it holds; the text
      // body would otherwise go out as plain text.
      if (contentType.empty()) req.Headers.push_back(makeKV("Content-Type", "application/x-www-form-urlencoded"));
    }
    req.Body = std::move(body);
  }
  return out;
}

// The collection takes its name from the request, and a failure of Curl is passed on with its own
// error.
base::Result<Result> CurlCollection(std::string_view command) {
  auto c = Curl(command);
  if (!c) return base::Fail(c.error());
  Result r;
  r.Format = "curl";
  r.Name = c->Request.Name;
  r.Root.Name = r.Name;
  r.Root.Requests.push_back(std::make_shared<const collection::Request>(c->Request));
  // The warning is passed as an argument, not as the format, so a percent sign in a file name is
  // harmless.
  for (const auto& w : c->Warnings) r.warn("%s", w);
  return r;
}

}  // namespace corvane::importer
