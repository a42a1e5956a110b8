/*
 * Guesses a content type from the first bytes of the data by a fixed series of checks, where the
 * first match wins. HTML and XML are looked for after leading white space, the other signatures at
 * fixed offsets in the untrimmed data. Plain prefixes and masked patterns sit in constant tables
 * that small helpers walk in order. If nothing matches, a scan for control bytes decides between
 * plain text and arbitrary binary. The views returned point at string literals, so they stay valid
 * after the input is gone.
 */
#include "core/base/sniff.h"

namespace corvane::base {
namespace {

bool isWS(unsigned char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// A tag name that must be followed by a space or '>' (letters compared without case).
bool htmlTag(std::string_view data, std::string_view tag) {
  // The extra byte is the one read after the tag, so data that ends right after "<html" does not
  // match.
  if (data.size() < tag.size() + 1) return false;
  for (size_t i = 0; i < tag.size(); ++i) {
    auto b = static_cast<unsigned char>(tag[i]);
    auto d = static_cast<unsigned char>(data[i]);
    // Clearing bit 0x20 turns a lower-case letter into upper case ('h' 0x68 becomes 'H' 0x48). It
    // is done only where the tag has a letter, so the '1' of "<H1" has to match exactly; tags in
    // the table must be upper case.
    if (b >= 'A' && b <= 'Z') d &= 0xDF;
    if (b != d) return false;
  }
  char next = data[tag.size()];
  return next == ' ' || next == '>';
}

// Only the data is masked, so a pattern must hold zero wherever its mask does, and the mask must
// be at least as long as the pattern. With mask byte 0x00 any data byte passes, which is how the
// four size bytes after "RIFF" are ignored.
bool masked(std::string_view data, std::string_view pattern, std::string_view mask) {
  if (data.size() < pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if ((static_cast<unsigned char>(data[i]) & static_cast<unsigned char>(mask[i])) !=
        static_cast<unsigned char>(pattern[i])) {
      return false;
    }
  }
  return true;
}

// Reads a big-endian box size, then "ftyp", then looks through the four-byte brands from offset 8.
// Three bytes are compared, so "mp41" and "mp42" both count.
bool mp4(std::string_view data) {
  if (data.size() < 12) return false;
  auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(data[i])); };
  uint32_t boxSize = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
  // The whole box has to lie within the data given. With a size that is a multiple of 4, this also
  // keeps each brand read below in range; a size of 0 passes here but the loop then finds nothing.
  if (data.size() < boxSize || boxSize % 4 != 0) return false;
  if (data.substr(4, 4) != "ftyp") return false;
  for (uint32_t st = 8; st < boxSize; st += 4) {
    if (st == 12) continue;  // the version of the major brand
    if (data.substr(st, 3) == "mp4") return true;
  }
  return false;
}

// Tab, line feed, form feed, carriage return and escape (0x1B) are left out, and so is everything
// from 0x20 up, so UTF-8 bytes count as text.
bool binaryByte(unsigned char b) {
  return b <= 0x08 || b == 0x0B || (b >= 0x0E && b <= 0x1A) || (b >= 0x1C && b <= 0x1F);
}

using namespace std::string_view_literals;

// A signature containing a zero byte needs the sv suffix. Built from a plain literal, the view
// would end at the first zero, and one that starts with zero would be empty and match all data.
struct Exact {
  std::string_view sig, type;
};

constexpr Exact kImages[] = {
    {"\x00\x00\x01\x00"sv, "image/x-icon"},
    {"\x00\x00\x02\x00"sv, "image/x-icon"},
    {"BM", "image/bmp"},
    {"GIF87a", "image/gif"},
    {"GIF89a", "image/gif"},
};

struct Masked {
  std::string_view pattern, mask, type;
};

constexpr Masked kMedia[] = {
    {"RIFF\x00\x00\x00\x00WEBPVP"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv, "image/webp"},
};

constexpr Exact kImages2[] = {
    {"\x89PNG\x0D\x0A\x1A\x0A"sv, "image/png"},
    {"\xFF\xD8\xFF"sv, "image/jpeg"},
};

constexpr Masked kAudioVideo[] = {
    {".snd", "\xFF\xFF\xFF\xFF", "audio/basic"},
    {"FORM\x00\x00\x00\x00AIFF"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "audio/aiff"},
    {"ID3", "\xFF\xFF\xFF", "audio/mpeg"},
    {"OggS\x00"sv, "\xFF\xFF\xFF\xFF\xFF", "application/ogg"},
    {"MThd\x00\x00\x00\x06"sv, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "audio/midi"},
    {"RIFF\x00\x00\x00\x00AVI "sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "video/avi"},
    {"RIFF\x00\x00\x00\x00WAVE"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "audio/wave"},
};

constexpr Exact kLate[] = {
    {"\x1A\x45\xDF\xA3"sv, "video/webm"},
};

constexpr Exact kFontsArchives[] = {
    {"\x00\x01\x00\x00"sv, "font/ttf"},
    {"OTTO", "font/otf"},
    {"ttcf", "font/collection"},
    {"wOFF", "font/woff"},
    {"wOF2", "font/woff2"},
    {"\x1F\x8B\x08"sv, "application/x-gzip"},
    {"PK\x03\x04"sv, "application/zip"},
    {"Rar!\x1A\x07\x00"sv, "application/x-rar-compressed"},
    {"Rar!\x1A\x07\x01\x00"sv, "application/x-rar-compressed"},
    {"\x00\x61\x73\x6D"sv, "application/wasm"},
};

template <size_t N>
std::string_view exact(std::string_view data, const Exact (&table)[N]) {
  // An empty result means no match, so no entry may have an empty type.
  for (const auto& e : table) {
    if (data.starts_with(e.sig)) return e.type;
  }
  return {};
}

template <size_t N>
std::string_view maskedTable(std::string_view data, const Masked (&table)[N]) {
  for (const auto& m : table) {
    if (masked(data, m.pattern, m.mask)) return m.type;
  }
  return {};
}

}  // namespace

std::string_view DetectContentType(std::string_view data) {
  data = data.substr(0, 512);
  size_t firstNonWS = 0;
  while (firstNonWS < data.size() && isWS(static_cast<unsigned char>(data[firstNonWS]))) ++firstNonWS;
  std::string_view trimmed = data.substr(firstNonWS);

  static constexpr std::string_view kTags[] = {
      "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1",    "<DIV", "<FONT", "<TABLE",
      "<A",             "<STYLE", "<TITLE", "<B",     "<BODY",   "<BR",   "<P",   "<!--",
  };
  for (auto tag : kTags) {
    if (htmlTag(trimmed, tag)) return "text/html; charset=utf-8";
  }
  if (masked(trimmed, "<?xml", "\xFF\xFF\xFF\xFF\xFF")) return "text/xml; charset=utf-8";
  if (data.starts_with("%PDF-")) return "application/pdf";
  if (data.starts_with("%!PS-Adobe-")) return "application/postscript";
  // Byte order marks.
  if (masked(data, "\xFE\xFF\x00\x00"sv, "\xFF\xFF\x00\x00"sv)) return "text/plain; charset=utf-16be";
  // The last two bytes may have any value but must be there, so the mark matches only in data of
  // four bytes or more.
  if (masked(data, "\xFF\xFE\x00\x00"sv, "\xFF\xFF\x00\x00"sv)) return "text/plain; charset=utf-16le";
  if (masked(data, "\xEF\xBB\xBF\x00"sv, "\xFF\xFF\xFF\x00"sv)) return "text/plain; charset=utf-8";

  // All four lookups run before the loop starts; their order in the list sets which result is
  // preferred.
  for (auto t : {exact(data, kImages), maskedTable(data, kMedia), exact(data, kImages2),
                 maskedTable(data, kAudioVideo)}) {
    if (!t.empty()) return t;
  }
  if (mp4(data)) return "video/mp4";
  if (auto t = exact(data, kLate); !t.empty()) return t;
  // 34 zero bytes (any value) then "LP".
  if (data.size() >= 36 && data.substr(34, 2) == "LP") return "application/vnd.ms-fontobject";
  if (auto t = exact(data, kFontsArchives); !t.empty()) return t;

  // Starting after the white space loses nothing, as none of those bytes counts as binary. Empty
  // or blank data skips the loop and is reported as text.
  for (char c : trimmed) {
    if (binaryByte(static_cast<unsigned char>(c))) return "application/octet-stream";
  }
  return "text/plain; charset=utf-8";
}

}  // namespace corvane::base
