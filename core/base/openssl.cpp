#include "core/base/openssl.h"

#include <openssl/bio.h>
#include <openssl/err.h>

namespace corvane::base {

std::string TakeBIOText(bio_st* b) {
  if (!b) return {};
  char* data = nullptr;
  long n = BIO_get_mem_data(b, &data);
  std::string s(data && n > 0 ? data : "", n > 0 ? size_t(n) : 0);
  BIO_free(b);
  return s;
}

std::string SSLErrorText(std::string_view fallback) {
  unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  if (code == 0) return std::string(fallback);
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return buf;
}

}  // namespace corvane::base
