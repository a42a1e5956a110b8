#include "core/jwtauth/jwtauth.h"

#include <array>
#include <nlohmann/json.hpp>

#include "core/base/base64.h"
#include "core/base/hash.h"
#include "core/base/json.h"
#include "core/base/text.h"
#include "core/i18n/i18n.h"
#include "core/jwtauth/internal.h"

namespace corvane::jwtauth {
namespace {

using base::HashAlg;
using base::PrivateKey;

constexpr std::array<std::string_view, 12> kAlgorithms = {"HS256", "HS384", "HS512", "RS256",
                                                          "RS384", "RS512", "PS256", "PS384",
                                                          "PS512", "ES256", "ES384", "ES512"};

HashAlg hashFor(std::string_view alg) {
  if (alg.ends_with("384")) return HashAlg::SHA384;
  if (alg.ends_with("512")) return HashAlg::SHA512;
  return HashAlg::SHA256;
}

// The ES curve: its OpenSSL group name and the name users know it by.
std::pair<std::string_view, std::string_view> curveFor(std::string_view alg) {
  if (alg == "ES384") return {"secp384r1", "P-384"};
  if (alg == "ES512") return {"secp521r1", "P-521"};
  return {"prime256v1", "P-256"};
}

// A JSON object text read with its numbers kept as written; blank text (or null) is {}.
base::Result<nlohmann::json> object(std::string_view text, const std::string& label) {
  if (base::TrimSpace(text).empty()) return nlohmann::json::object();
  auto doc = base::ParseJSON(text, {.keepNumbers = true, .firstValue = true});
  if (!doc) return base::Fail(i18n::Errorf("%s: нужен JSON-объект (%v)", label, doc.error()));
  if (doc->is_null()) return nlohmann::json::object();
  if (!doc->is_object()) {
    return base::Fail(i18n::Errorf("%s: нужен JSON-объект (%v)", label, doc->type_name()));
  }
  return std::move(*doc);
}

base::Result<std::string> hmacKey(std::string_view secret, bool secretBase64) {
  std::string key(secret);
  if (secretBase64) {
    std::string_view t = base::TrimSpace(secret);
    auto d = base::Base64Decode(t, base::Base64::Std);
    if (!d) d = base::Base64Decode(base::TrimRight(t, "="), base::Base64::RawURL);
    if (!d) return base::Fail(i18n::Errorf("JWT: секрет не в формате Base64"));
    key = std::move(*d);
  }
  if (key.empty()) return base::Fail(i18n::Errorf("JWT: не задан секрет"));
  return key;
}

}  // namespace

bool known(std::string_view algorithm) {
  return algorithm.size() == 5 &&
         std::find(kAlgorithms.begin(), kAlgorithms.end(), algorithm) != kAlgorithms.end();
}

std::string b64(std::string_view bytes) { return base::Base64Encode(bytes, base::Base64::RawURL); }

base::Result<PrivateKey> privateKey(std::string_view text) {
  std::string pem(base::TrimSpace(text));
  if (pem.find('\n') == std::string::npos) {
    // A key pasted into a one-line field carries its line breaks as backslash-n.
    std::string joined;
    for (size_t i = 0; i < pem.size(); ++i) {
      if (pem[i] == '\\' && i + 1 < pem.size() && pem[i + 1] == 'n') {
        joined += '\n';
        ++i;
      } else {
        joined += pem[i];
      }
    }
    pem = std::move(joined);
  }
  auto block = base::FirstPEMBlock(pem);
  if (!block) {
    return base::Fail(
        i18n::Errorf("JWT: закрытый ключ должен быть в формате PEM (-----BEGIN PRIVATE KEY-----)"));
  }
  if (auto k = PrivateKey::FromPKCS8(block->Bytes); k && k->kind() != PrivateKey::Kind::Other) {
    return k;
  }
  if (auto k = PrivateKey::FromPKCS1(block->Bytes)) return k;
  if (auto k = PrivateKey::FromSEC1(block->Bytes)) return k;
  if (block->Type.find("ENCRYPTED") != std::string::npos) {
    return base::Fail(
        i18n::Errorf("JWT: зашифрованные ключи не поддерживаются, снимите пароль с ключа"));
  }
  return base::Fail(i18n::Errorf("JWT: не удалось прочитать закрытый ключ"));
}

base::Result<std::string> sign(std::string_view alg, std::string_view input,
                               std::string_view secret, bool secretBase64) {
  if (!known(alg)) return base::Fail(i18n::Errorf("JWT: алгоритм %q не поддерживается", alg));
  HashAlg hash = hashFor(alg);
  if (alg.starts_with("HS")) {
    auto key = hmacKey(secret, secretBase64);
    if (!key) return base::Fail(key.error());
    return base::Hmac(hash, *key, input);
  }
  auto key = privateKey(secret);
  if (!key) return base::Fail(key.error());
  if (alg.starts_with("ES")) {
    auto [group, name] = curveFor(alg);
    if (key->kind() != PrivateKey::Kind::EC || key->curve() != group) {
      return base::Fail(i18n::Errorf("JWT: для %s нужен EC-ключ на кривой %s", alg, name));
    }
    return key->SignECDSA(hash, input);
  }
  if (key->kind() != PrivateKey::Kind::RSA) {
    return base::Fail(i18n::Errorf("JWT: для %s нужен RSA-ключ", alg));
  }
  return alg.starts_with("PS") ? key->SignPSS(hash, input) : key->SignPKCS1v15(hash, input);
}

base::Result<std::string> Sign(std::chrono::system_clock::time_point now,
                               std::string_view algorithm, std::string_view secret,
                               bool secretBase64, std::string_view payload,
                               std::string_view headers, int64_t expiresIn) {
  std::string alg = base::ToUpper(base::TrimSpace(algorithm));
  if (alg.empty()) alg = "HS256";
  auto header = object(headers, i18n::T("JWT: заголовки"));
  if (!header) return base::Fail(header.error());
  (*header)["alg"] = alg;
  if (!header->contains("typ")) (*header)["typ"] = "JWT";
  auto claims = object(payload, i18n::T("JWT: payload"));
  if (!claims) return base::Fail(claims.error());
  if (expiresIn > 0) {
    int64_t iat = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
    if (!claims->contains("iat")) (*claims)["iat"] = iat;
    if (!claims->contains("exp")) (*claims)["exp"] = iat + expiresIn;
  }
  std::string input = b64(base::WriteJSON(*header)) + "." + b64(base::WriteJSON(*claims));
  auto sig = sign(alg, input, secret, secretBase64);
  if (!sig) return base::Fail(sig.error());
  return input + "." + b64(*sig);
}

}  // namespace corvane::jwtauth
