// PHP with the curl extension.

#include "core/codegen/internal.h"

namespace corvane::codegen {

std::string php(const Input& in) {
  std::vector<std::string> l = {"<?php", "$ch = curl_init();", "curl_setopt_array($ch, [",
                                "    CURLOPT_URL => " + phpStr(in.url) + ",", "    CURLOPT_RETURNTRANSFER => true,",
                                "    CURLOPT_CUSTOMREQUEST => " + phpStr(in.method) + ","};
  // Without headers the option is left out. curl takes each header as one "Name: value" string,
  // not as a key with a value.
  if (!in.headers.empty()) {
    l.push_back("    CURLOPT_HTTPHEADER => [");
    for (const auto& [name, value] : in.headers) l.push_back("        " + phpStr(name + ": " + value) + ",");
    l.push_back("    ],");
  }
  // CURLOPT_POSTFIELDS on its own would turn the request into a POST; CURLOPT_CUSTOMREQUEST above
  // keeps the given method.
  if (!in.body.empty()) l.push_back("    CURLOPT_POSTFIELDS => " + phpStr(in.body) + ",");
  l.insert(l.end(), {"]);", "$response = curl_exec($ch);",
                     "echo curl_getinfo($ch, CURLINFO_HTTP_CODE) . \"\\n\" . $response;", "curl_close($ch);"});
  return joinLines(l);
}

}  // namespace corvane::codegen
