// The auth block checks of the linter.
#include <set>

#include "core/base/text.h"
#include "core/mcpserver/lint.h"

namespace corvane::mcpserver {
namespace {

const std::set<std::string, std::less<>> kAuthTypes = {"",     "inherit", "none",   "basic",
                                                       "bearer", "apikey", "jwt",  "oauth2",
                                                       "digest", "awsv4",  "ntlm", "oauth1"};
const std::set<std::string, std::less<>> kJWTAlgorithms = {"HS256", "HS384", "HS512", "RS256",
                                                           "RS384", "RS512", "PS256", "PS384",
                                                           "PS512", "ES256", "ES384", "ES512"};
const std::set<std::string, std::less<>> kOAuth1Methods = {"", "HMAC-SHA1", "HMAC-SHA256",
                                                           "PLAINTEXT", "RSA-SHA1"};
const std::set<std::string, std::less<>> kGrantTypes = {"client_credentials", "password",
                                                        "authorization_code"};
const std::set<std::string, std::less<>> kPlaces = {"", "header", "query"};
const std::set<std::string, std::less<>> kOAuth1Places = {"", "header", "query", "body"};

void literal(issues& is, const std::string& file, std::string_view field, const std::string& value) {
  if (!value.empty() && value.find("{{") == std::string::npos) {
    is.add(false, file,
           "%s is written literally: use a secret variable such as {{token}} unless it is a public "
           "test value",
           field);
  }
}

bool jsonObject(const std::string& text) {
  return validJSON(text) && base::TrimSpace(std::string_view(text)).starts_with('{');
}

}  // namespace

issues linter::auth(const std::string& file, const std::optional<collection::Auth>& block) {
  issues is;
  if (!block) return is;
  const auto& a = *block;
  const std::string& t = a.Type;
  if (!kAuthTypes.count(t)) {
    is.add(true, file,
           "auth.type %q is not one of inherit, none, basic, bearer, apikey, jwt, oauth2, digest, "
           "awsv4, ntlm, oauth1",
           t);
    return is;
  }
  if (t == "basic") {
    if (!a.Basic) {
      is.add(true, file, "auth.basic is required for type basic");
    } else {
      literal(is, file, "auth.basic.password", a.Basic->Password);
    }
  } else if (t == "bearer") {
    if (!a.Bearer) {
      is.add(true, file, "auth.bearer is required for type bearer");
    } else {
      literal(is, file, "auth.bearer.token", a.Bearer->Token);
    }
  } else if (t == "apikey") {
    if (!a.APIKey || a.APIKey->Key.empty()) {
      is.add(true, file, "auth.apikey.key is required for type apikey");
      return is;
    }
    literal(is, file, "auth.apikey.value", a.APIKey->Value);
    if (!kPlaces.count(a.APIKey->In)) is.add(true, file, "auth.apikey.in must be header or query");
  } else if (t == "jwt") {
    if (!a.JWT) {
      is.add(true, file, "auth.jwt is required for type jwt");
      return is;
    }
    const auto& j = *a.JWT;
    if (!j.Algorithm.empty() && !kJWTAlgorithms.count(base::ToUpper(j.Algorithm))) {
      is.add(true, file,
             "auth.jwt.algorithm %q is not one of HS256 HS384 HS512 RS256 RS384 RS512 PS256 PS384 "
             "PS512 ES256 ES384 ES512",
             j.Algorithm);
    }
    if (j.Secret.find("PRIVATE KEY") != std::string::npos) {
      is.add(false, file,
             "auth.jwt.secret holds a private key in the file (it is committed to Git): move it to "
             "a secret variable such as {{jwtPrivateKey}}");
    } else {
      literal(is, file, "auth.jwt.secret", j.Secret);
    }
    if (!j.Payload.empty() && !jsonObject(j.Payload)) is.add(false, file, "auth.jwt.payload is not a JSON object");
    if (!j.Headers.empty() && !jsonObject(j.Headers)) is.add(false, file, "auth.jwt.headers is not a JSON object");
    if (!kPlaces.count(j.AddTo)) is.add(true, file, "auth.jwt.addTo must be header or query");
  } else if (t == "oauth2") {
    if (!a.OAuth2) {
      is.add(true, file, "auth.oauth2 is required for type oauth2");
      return is;
    }
    const auto& o = *a.OAuth2;
    if (!kGrantTypes.count(o.GrantType)) {
      is.add(true, file, "auth.oauth2.grantType must be client_credentials, password or authorization_code");
    }
    if (o.AccessTokenURL.empty()) is.add(true, file, "auth.oauth2.accessTokenUrl is required");
    if (o.GrantType == "authorization_code" && o.AuthURL.empty()) {
      is.add(true, file, "auth.oauth2.authUrl is required for authorization_code");
    }
    literal(is, file, "auth.oauth2.clientSecret", o.ClientSecret);
    literal(is, file, "auth.oauth2.password", o.Password);
  } else if (t == "digest") {
    if (!a.Digest || a.Digest->Username.empty()) {
      is.add(true, file, "auth.digest.username is required for type digest");
      return is;
    }
    literal(is, file, "auth.digest.password", a.Digest->Password);
  } else if (t == "awsv4") {
    if (!a.AWSV4) {
      is.add(true, file, "auth.awsv4 is required for type awsv4");
      return is;
    }
    const auto& w = *a.AWSV4;
    const std::pair<const char*, const std::string*> required[] = {
        {"accessKey", &w.AccessKey}, {"secretKey", &w.SecretKey}, {"region", &w.Region}, {"service", &w.Service}};
    for (const auto& [name, value] : required) {
      if (value->empty()) is.add(true, file, "auth.awsv4.%s is required", name);
    }
    literal(is, file, "auth.awsv4.secretKey", w.SecretKey);
    literal(is, file, "auth.awsv4.sessionToken", w.SessionToken);
  } else if (t == "ntlm") {
    if (!a.NTLM || a.NTLM->Username.empty()) {
      is.add(true, file, "auth.ntlm.username is required for type ntlm");
      return is;
    }
    literal(is, file, "auth.ntlm.password", a.NTLM->Password);
  } else if (t == "oauth1") {
    if (!a.OAuth1 || a.OAuth1->ConsumerKey.empty()) {
      is.add(true, file, "auth.oauth1.consumerKey is required for type oauth1");
      return is;
    }
    const auto& o = *a.OAuth1;
    if (!kOAuth1Methods.count(base::ToUpper(o.SignatureMethod))) {
      is.add(true, file,
             "auth.oauth1.signatureMethod %q is not one of HMAC-SHA1, HMAC-SHA256, PLAINTEXT, RSA-SHA1",
             o.SignatureMethod);
    }
    if (!kOAuth1Places.count(o.AddTo)) is.add(true, file, "auth.oauth1.addTo must be header, query or body");
    if (o.ConsumerSecret.find("PRIVATE KEY") != std::string::npos) {
      is.add(false, file,
             "auth.oauth1.consumerSecret holds a private key in the file (it is committed to Git): "
             "move it to a secret variable such as {{oauthPrivateKey}}");
    } else {
      literal(is, file, "auth.oauth1.consumerSecret", o.ConsumerSecret);
    }
    literal(is, file, "auth.oauth1.tokenSecret", o.TokenSecret);
  }
  return is;
}

}  // namespace corvane::mcpserver
