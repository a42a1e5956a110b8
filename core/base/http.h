#pragma once
// HTTP helpers, one header per concept: header names and rows, reason phrases, media types
// and the MIME table, Set-Cookie lines and the cookie store, content sniffing.

#include "core/base/header.h"
#include "core/base/mediatype.h"
#include "core/base/setcookie.h"
#include "core/base/sniff.h"
#include "core/base/status.h"
