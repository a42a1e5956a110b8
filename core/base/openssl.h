#pragma once
// Small OpenSSL helpers shared by the packages that call OpenSSL.

#include <string>
#include <string_view>

// OpenSSL's BIO, named without its headers.
struct bio_st;

namespace corvane::base {

// The bytes written into a memory BIO; the BIO is freed.
std::string TakeBIOText(bio_st* b);
// The newest OpenSSL error text (the queue is cleared, so it cannot leak into later calls),
// or fallback when there is none.
std::string SSLErrorText(std::string_view fallback);

}  // namespace corvane::base
