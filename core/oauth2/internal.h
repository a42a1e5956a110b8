#pragma once
// The package's own steps, open to its tests.

#include <string>
#include <string_view>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/url.h"
#include "core/netcfg/transport.h"
#include "core/oauth2/oauth2.h"

namespace corvane::oauth2::internal {

// At most this much of a token response is read.
inline constexpr int64_t kMaxBody = 1 << 20;

// One request to the token address with the form, client authentication added.
base::Result<Token> tokenRequest(const base::Context& ctx, base::Values form, const Config& cfg);
// Reads a token response (JSON or form-encoded).
base::Result<Token> parseToken(std::string_view contentType, std::string_view body);
// The one HTTP exchange of a token request. Redirects are followed only to the same scheme,
// host and port (at most 10); any other redirect comes back as the answer, so a repeated POST
// never carries the credentials to a host the user did not name.
base::Result<netcfg::Response> exchange(const base::Context& ctx, netcfg::Request req);

// The body as shown in an error: trimmed, cut at 500 bytes (back to a whole character) + "…".
std::string excerpt(std::string_view body);

// n bytes from the secure source in unpadded base64url, cut to n characters.
std::string randString(size_t n);
// The S256 code challenge of a verifier.
std::string pkceChallenge(std::string_view verifier);
// The page the browser is shown after the callback: the success text, or "Error: ..." with
// the error's text when failed.
std::string callbackPage(bool ok, std::string_view errorText);
// & < > " ' as entities.
std::string htmlEscape(std::string_view s);

}  // namespace corvane::oauth2::internal
