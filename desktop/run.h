#pragma once
// The argument of RunCollection (run.cpp).

#include <cstdint>
#include <string>

#include "desktop/fields.h"

namespace corvane::desktop {

struct RunRequest {
  std::string Folder{};   // empty: the whole collection
  std::string EnvFile{};
  int64_t Iterations = 0;  // 0 or less: the data rows' count, or 1
  std::string DataFile{};  // a .csv or .json file, or empty
  int64_t DelayMs = 0;     // waited after each request
  bool Bail = false;
  bool Persist = false;
};

template <>
struct Fields<RunRequest> {
  template <class V, class R>
  static void Describe(V& v, R& r) {
    v(r.Folder, "folder");
    v(r.EnvFile, "envFile");
    v(r.Iterations, "iterations");
    v(r.DataFile, "dataFile");
    v(r.DelayMs, "delayMs");
    v(r.Bail, "bail");
    v(r.Persist, "persist");
  }
};

}  // namespace corvane::desktop
