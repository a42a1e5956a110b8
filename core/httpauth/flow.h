#pragma once
// The deferred authentication flows of the sender: AWS Signature Version 4 and OAuth 1.0a
// sign the finished request; Digest and NTLM answer the server's challenge.

#include <memory>

#include "core/collection/collection.h"
#include "core/runner/request.h"
#include "core/vars/vars.h"

namespace corvane::httpauth {

// The flow of an effective auth block (null when the block needs none or lacks its settings).
std::shared_ptr<const runner::Flow> NewFlow(const collection::Auth& auth, const vars::Scope& scope);

// Makes Build attach these flows; called once at start-up, before any build.
void InstallFlows();

}  // namespace corvane::httpauth
