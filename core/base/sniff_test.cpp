/*
 * Runs a table of byte strings through DetectContentType and compares the type returned, from
 * plain text and markup to binary signatures and the length limit.
 */
#include "core/base/sniff.h"

#include <gtest/gtest.h>

namespace corvane::base {
namespace {

TEST(HTTP, DetectContentType) {
  using namespace std::string_literals;
  // Rows with a zero byte need the s suffix, or the string would stop there. The MP4 row declares
  // size 0x18, exactly its 24 bytes; its literal is split because the 'f' of "ftyp" would
  // otherwise be read as part of the hex escape.
  std::pair<std::string, std::string> cases[] = {
      {"", "text/plain; charset=utf-8"},
      {"{\"a\": 1}", "text/plain; charset=utf-8"},
      {"Привет", "text/plain; charset=utf-8"},
      {"  <!doctype html><p>", "text/html; charset=utf-8"},
      {"<HtMl><b>", "text/html; charset=utf-8"},
      {"<htmlx>", "text/plain; charset=utf-8"},
      {"\n<?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
      {"%PDF-1.4", "application/pdf"},
      {"\xEF\xBB\xBFtext", "text/plain; charset=utf-8"},
      {"\xFE\xFF\x00\x41"s, "text/plain; charset=utf-16be"},
      {"GIF89a...", "image/gif"},
      {"\x89PNG\r\n\x1A\n...", "image/png"},
      {"\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"RIFF\x10\x00\x00\x00WEBPVP8 "s, "image/webp"},
      {"\x00\x00\x00\x18" "ftypmp42\x00\x00\x00\x00mp42isom"s, "video/mp4"},
      {"\x1F\x8B\x08\x00"s, "application/x-gzip"},
      {"PK\x03\x04rest"s, "application/zip"},
      {"\x00\x61\x73\x6D\x01"s, "application/wasm"},
      {"\x01\x02\x03"s, "application/octet-stream"},
      {std::string(600, 'a') + "\x01", "text/plain; charset=utf-8"},  // only 512 bytes looked at
  };
  for (const auto& [data, want] : cases) EXPECT_EQ(DetectContentType(data), want) << data;
}

}  // namespace
}  // namespace corvane::base
