#pragma once
// Content sniffing.

#include <string_view>

namespace corvane::base {

// The content type of data by the MIME sniffing rules, looking at its first 512 bytes;
// "application/octet-stream" when nothing fits.
std::string_view DetectContentType(std::string_view data);

}  // namespace corvane::base
