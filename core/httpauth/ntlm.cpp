// NTLMv2 messages: NEGOTIATE, reading the CHALLENGE, building the AUTHENTICATE.

#include <unicode/ustring.h>

#include "core/base/hash.h"
#include "core/base/random.h"
#include "core/base/utf8.h"
#include "core/httpauth/flowparts.h"
#include "core/base/base64.h"
#include "core/base/text.h"
#include "core/httpauth/internal.h"
#include "core/i18n/i18n.h"

namespace corvane::httpauth {
namespace {

// The explicit length keeps the closing NUL, which is part of the 8-byte signature; without it the
// view would end after 7 bytes.
constexpr std::string_view kSignature("NTLMSSP\0", 8);
constexpr uint32_t kNegotiateUnicode = 0x00000001;
constexpr uint32_t kNegotiateKeyExch = 0x40000000;
constexpr uint64_t kEpochDelta = 116444736000000000ull;  // 1601 to 1970 in 100 ns units

// The put and get helpers work byte by byte, low byte first, so the messages do not depend on the
// machine's byte order.
void put16(std::string& b, uint16_t v) {
  b += char(v & 0xff);
  b += char(v >> 8);
}
void put32(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b += char(v >> (8 * i));
}
void put64(std::string& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b += char(v >> (8 * i));
}
// The casts to uint8_t stop bytes from 0x80 up being sign-extended into the other half. No bounds
// are checked here: the caller must know that the whole field lies inside b.
uint16_t get16(std::string_view b, size_t o) {
  return uint16_t(uint8_t(b[o]) | uint8_t(b[o + 1]) << 8);
}
uint32_t get32(std::string_view b, size_t o) {
  return uint32_t(get16(b, o)) | uint32_t(get16(b, o + 2)) << 16;
}
uint64_t get64(std::string_view b, size_t o) {
  return uint64_t(get32(b, o)) | uint64_t(get32(b, o + 4)) << 32;
}

// Eight bytes: the length, the same length again as the allocated size, then the offset from the
// start of the message.
void putDescriptor(std::string& b, size_t len, size_t offset) {
  put16(b, uint16_t(len));
  put16(b, uint16_t(len));
  put32(b, uint32_t(offset));
}

// Invalid input does not fail: each bad piece becomes the replacement character, and the index
// moves on by at least one byte, so the loop ends.
std::u16string toUTF16(std::string_view utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    base::Rune r = base::DecodeRune(utf8, i);
    i += r.len ? r.len : 1;
    char32_t cp = r.invalid ? base::kReplacementChar : r.cp;
    if (cp >= 0x10000) {
      // Beyond 16 bits a surrogate pair is needed. U+1F600 less 0x10000 is 0xF600; its upper bits
      // 0x3D give D83D and its low ten bits 0x200 give DE00.
      cp -= 0x10000;
      out += char16_t(0xD800 + (cp >> 10));
      out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      out += char16_t(cp);
    }
  }
  return out;
}

std::string le(const std::u16string& s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (char16_t u : s) put16(out, uint16_t(u));
  return out;
}

// Full Unicode upper-casing (ß becomes SS), as Windows compares user names.
std::u16string upperUTF16(const std::u16string& s) {
  // Upper-casing can turn one UTF-16 unit into up to three; the extra unit leaves room for the
  // terminator ICU writes. The result is then cut to the length ICU reports.
  std::u16string out(s.size() * 3 + 1, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = u_strToUpper(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                           reinterpret_cast<const UChar*>(s.data()), int32_t(s.size()), "", &err);
  // If ICU fails, the name is used as it was typed instead of stopping the login.
  if (U_FAILURE(err)) return s;
  out.resize(size_t(n));
  return out;
}

std::string hmacMD5(std::string_view key, std::string_view data) {
  return base::Hmac(base::HashAlg::MD5, key, data);
}

}  // namespace

std::string utf16le(std::string_view utf8) { return le(toUTF16(utf8)); }

void SplitNTLMUser(std::string& user, std::string& domain) {
  if (!domain.empty()) return;
  auto bs = user.find('\\');
  if (bs == std::string::npos) return;
  // The domain must be copied out before user is overwritten, since both come from the same
  // string.
  domain = user.substr(0, bs);
  user = user.substr(bs + 1);
}

// Derives the 16-byte key that both responses are computed with: HMAC-MD5, keyed by the MD4 of the
// UTF-16 password, over user and domain. Only the user is upper-cased; the domain goes in as
// given, so its letter case changes the key.
std::string NTOWFv2(std::string_view user, std::string_view password, std::string_view domain) {
  std::string key = md4(utf16le(password));
  return hmacMD5(key, le(upperUTF16(toUTF16(user))) + utf16le(domain));
}

// Builds both proofs from one key. The blob is 28 fixed bytes (8 header, 8 timestamp, 8 client
// challenge, 4 zero), then the target info, then 4 zero bytes.
NTLMResponses NTLMv2Response(std::string_view key, std::string_view clientChallenge,
                             uint64_t timestamp, std::string_view serverChallenge,
                             std::string_view targetInfo, bool serverTime) {
  // The length is spelled out because the literal contains NULs and would otherwise end after two
  // bytes.
  std::string blob("\x01\x01\0\0\0\0\0\0", 8);
  put64(blob, timestamp);
  blob += clientChallenge;
  put32(blob, 0);
  blob += targetInfo;
  put32(blob, 0);
  NTLMResponses r;
  // The HMAC covers the server challenge followed by the blob, but only the blob is sent behind
  // the 16-byte result. The server knows its own challenge and needs the blob to repeat the
  // calculation.
  r.nt = hmacMD5(key, std::string(serverChallenge) + blob) + blob;
  // With a timestamp from the server the LM response is 24 zero bytes. Otherwise it is a 16-byte
  // HMAC plus the 8-byte client challenge, so the field is 24 bytes long either way.
  if (serverTime) {
    r.lm.assign(24, '\0');
  } else {
    r.lm = hmacMD5(key, std::string(serverChallenge) + std::string(clientChallenge)) +
           std::string(clientChallenge);
  }
  return r;
}

// Walks the list of id (2 bytes), length (2 bytes) and value. It returns false and leaves out
// alone when the list ends or breaks off before an 8-byte entry with id 7.
bool avTimestamp(std::string_view info, uint64_t& out) {
  size_t pos = 0;
  while (info.size() - pos >= 4) {
    uint16_t id = get16(info, pos), len = get16(info, pos + 2);
    pos += 4;
    // Id 0 closes the list. The length check keeps pos within the data, so the unsigned
    // subtraction in the loop condition cannot wrap.
    if (id == 0 || len > info.size() - pos) return false;
    if (id == 7 && len == 8) {
      out = get64(info, pos);
      return true;
    }
    pos += len;
  }
  return false;
}

// Counts 100 ns units from 1601. For 2024-01-02 03:00 UTC, 17041644000000000 units since 1970 plus
// the delta make 133486380000000000.
uint64_t filetime(std::chrono::system_clock::time_point t) {
  auto units =
      std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count() / 100;
  return uint64_t(units) + kEpochDelta;
}

// The message is 8 + 4 + 4 + 8 + 8 = 32 bytes, so both empty descriptors point to its end. It
// holds nothing about the user and is the same for each login.
std::string NTLMNegotiate() {
  std::string m(kSignature);
  put32(m, 1);
  put32(m, 0xA0888207u);
  putDescriptor(m, 0, 32);
  putDescriptor(m, 0, 32);
  return m;
}

// Reads fields at fixed offsets: flags at 20, the server challenge at 24, the target info
// descriptor at 40. A message of 32 to 47 bytes is accepted and simply has no target info.
base::Result<NTLMChallenge> ParseNTLMChallenge(std::string_view m) {
  auto bad = [] {
    return base::Fail(i18n::Errorf("NTLM: некорректный ответ сервера (challenge)"));
  };
  if (m.size() < 32 || m.substr(0, 8) != kSignature || get32(m, 8) != 2) return bad();
  NTLMChallenge c;
  c.Flags = get32(m, 20);
  c.Challenge = m.substr(24, 8);
  if (m.size() >= 48) {
    size_t len = get16(m, 40);
    if (len != 0) {
      size_t off = get32(m, 44);
      // The offset is tested first, so the subtraction cannot wrap, and no sum of two values sent
      // by the server is formed.
      if (off > m.size() || len > m.size() - off) return bad();
      c.TargetInfo = m.substr(off, len);
    }
  }
  return c;
}

// Takes the parsed challenge to the final message: split the name, choose challenge and time,
// compute the responses, then lay out a 64-byte header and the payload. The last two arguments let
// a caller fix what would otherwise vary between calls.
std::string NTLMAuthenticate(const NTLMChallenge& challenge, std::string_view userIn,
                             std::string_view password, std::string_view domainIn,
                             std::string_view workstation, std::string_view clientChallenge,
                             std::chrono::system_clock::time_point time) {
  std::string user(userIn), domain(domainIn);
  SplitNTLMUser(user, domain);
  // A client challenge of a length other than 8, empty included, is replaced by random bytes.
  std::string cc =
      clientChallenge.size() == 8 ? std::string(clientChallenge) : base::RandomBytes(8);
  uint64_t ts = 0;
  bool serverTime = avTimestamp(challenge.TargetInfo, ts);
  // The server's own timestamp takes precedence over the local clock, and its presence also
  // switches the LM response to zeros. A default-constructed time means now.
  if (!serverTime) {
    ts = filetime(time == std::chrono::system_clock::time_point{} ? std::chrono::system_clock::now()
                                                                  : time);
  }
  std::string key = NTOWFv2(user, password, domain);
  NTLMResponses r =
      NTLMv2Response(key, cc, ts, challenge.Challenge, challenge.TargetInfo, serverTime);

  // The flag decides only how the names are written in the message. The key is derived from UTF-16
  // in both cases.
  bool unicode = challenge.Flags & kNegotiateUnicode;
  auto text = [&](std::string_view s) { return unicode ? utf16le(s) : std::string(s); };
  // This order fixes both the descriptors in the header and the payload behind it; the two loops
  // below must walk the same array.
  std::string fields[5] = {r.lm, r.nt, text(domain), text(user), text(workstation)};

  std::string m(kSignature);
  put32(m, 3);
  // The payload starts after 12 bytes of signature and type, five descriptors (40), the session
  // key descriptor (8) and the flags (4): 64.
  size_t offset = 64;
  for (const auto& f : fields) {
    putDescriptor(m, f.size(), offset);
    offset += f.size();
  }
  // No session key is sent, so its descriptor is empty and the key exchange flag is cleared from
  // the echoed flags to match.
  putDescriptor(m, 0, offset);
  put32(m, challenge.Flags & ~kNegotiateKeyExch);
  for (const auto& f : fields) m += f;
  return m;
}

namespace flows {
namespace {

// The NTLM handshake of up to three requests on one connection, with the Negotiate fallback.
struct ntlmFlow final : runner::Flow {
  ntlmFlow(std::string u, std::string p, std::string d, std::string w)
      : user(std::move(u)), pass(std::move(p)), domain(std::move(d)), workstation(std::move(w)) {}
  std::string user, pass, domain, workstation;

  std::string Kind() const override { return "ntlm"; }
  bool OneConnection() const override { return true; }
  // Sends NEGOTIATE, then answers the server's token with AUTHENTICATE. A response that needs no
  // answer, or offers nothing usable, goes back to the caller as it came.
  base::Result<runner::Exchange> Do(const runner::Client& client, const runner::HTTPRequest& req) const override {
    std::string scheme = "NTLM";
    const std::string negotiate = base::Base64Encode(NTLMNegotiate());
    runner::HTTPRequest first = req;
    first.Header.Set("Authorization", scheme + " " + negotiate);
    first.CredentialHeaders.insert("Authorization");
    auto ex = client.Do(first);
    // Runs at most twice: the switch to Negotiate is allowed on the first pass only, and the other
    // paths return.
    for (bool firstPass = true;; firstPass = false) {
      if (!ex || !Answerable(*ex, req)) return ex;
      bool sawNTLM = false, sawNegotiate = false;
      std::string token;
      for (const auto& c : ParseChallenges(WWWAuthenticate(ex->Response))) {
        std::string up = base::ToUpper(c.Scheme);
        sawNTLM |= up == "NTLM";
        sawNegotiate |= up == "NEGOTIATE";
        // Only a token under the scheme now in use counts; a challenge without a token merely
        // shows what the server offers.
        if (base::EqualFold(c.Scheme, scheme) && !c.Token.empty()) token = c.Token;
      }
      if (!token.empty()) {
        auto raw = base::Base64Decode(token);
        // Text that is not base64 hands back the server's response, while a decoded but malformed
        // CHALLENGE is reported as an error.
        if (!raw) return ex;
        auto ch = ParseNTLMChallenge(*raw);
        if (!ch) return base::Fail(ch.error());
        runner::HTTPRequest next = Again(*ex, req);
        next.Header.Set("Authorization",
                        scheme + " " +
                            base::Base64Encode(NTLMAuthenticate(*ch, user, pass, domain, workstation)));
        return client.Do(next);
      }
      if (!(firstPass && scheme == "NTLM" && !sawNTLM && sawNegotiate)) return ex;
      // The server offers only Negotiate: ask again under that name.
      runner::HTTPRequest next = Again(*ex, req);
      next.Header.Set("Authorization", "Negotiate " + negotiate);
      scheme = "Negotiate";
      ex = client.Do(next);
    }
  }
};

}  // namespace

std::shared_ptr<const runner::Flow> NTLM(std::string user, std::string pass, std::string domain, std::string workstation) {
  return std::make_shared<ntlmFlow>(std::move(user), std::move(pass), std::move(domain), std::move(workstation));
}

}  // namespace flows

}  // namespace corvane::httpauth
