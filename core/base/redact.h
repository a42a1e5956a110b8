#pragma once
// Removing logins and tokens from remote addresses before they are shown: texts that name a
// repository (Git's messages, listed remotes) are often pasted into transcripts and issues.
//
// An http or https address loses its whole user information (a token often stands alone
// where the user name would be); any other "scheme://" address loses only its password, since
// the user name of an ssh address ("git@") is part of the address and no secret.

#include <string>
#include <string_view>

namespace corvane::base {

// The address with its credentials removed: "https://user:token@host/x" gives
// "https://host/x", "ssh://git:pw@host/x" gives "ssh://git@host/x". Anything that is not a
// "scheme://" address is returned unchanged (the scp form "git@host:x" names a login only).
std::string RedactURL(std::string_view address);

// Every "scheme://user@host" address inside a free text redacted as RedactURL does.
std::string RedactURLs(std::string_view text);

}  // namespace corvane::base
