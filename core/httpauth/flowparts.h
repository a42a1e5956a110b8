#pragma once
// What the deferred flows share, and the maker of each; not for callers outside the package.

#include <memory>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/httpauth/httpauth.h"
#include "core/runner/client.h"
#include "core/runner/request.h"

namespace corvane::httpauth::flows {

// The signers' view of a sender request, and the request again with the signed view.
base::Result<Request> View(const runner::HTTPRequest& r);
void Apply(runner::HTTPRequest& r, const Request& v);

// Every WWW-Authenticate value of the answer.
std::vector<std::string> WWWAuthenticate(const netcfg::Response& r);
// Only a 401 from where the user sent the request is answered: after a redirect to another
// origin the credentials would go to a host the user never named.
bool Answerable(const runner::Exchange& ex, const runner::HTTPRequest& built);
// The next leg: the request sent last, with the user's own cookies only, since the client
// adds the jar's again.
runner::HTTPRequest Again(const runner::Exchange& ex, const runner::HTTPRequest& built);

std::shared_ptr<const runner::Flow> AWS(AWSParams p);
std::shared_ptr<const runner::Flow> OAuth1(OAuth1Params p, std::string addTo);
std::shared_ptr<const runner::Flow> Digest(std::string user, std::string pass);
std::shared_ptr<const runner::Flow> NTLM(std::string user, std::string pass, std::string domain, std::string workstation);

}  // namespace corvane::httpauth::flows
