#pragma once
// Removing logins and tokens from remote addresses before they are shown: texts that name a
// repository (Git's messages, listed remotes) are often pasted into transcripts and issues.

#include <string>
#include <string_view>

namespace corvane::base {

// The address without its user information: "https://user:token@host/x" gives
// "https://host/x", "ssh://git@host/x" gives "ssh://host/x". Anything that is not a
// "scheme://" address is returned unchanged (the scp form "git@host:x" names a login only).
std::string RedactURL(std::string_view address);

// Every "scheme://user@host" address inside a free text with its user information removed.
std::string RedactURLs(std::string_view text);

}  // namespace corvane::base
