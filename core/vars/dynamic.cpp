/*
 * Builds a fresh value for each built-in dynamic name: UUIDs, the current time and random sample
 * data. Dynamic compares the name with a fixed chain of strings and makes the answer on the spot
 * from the word lists and random helpers, keeping no state between calls. A name outside the chain
 * gives nullopt, which Scope::Get hands on, so the placeholder stays in the text.
 */
#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "core/base/random.h"
#include "core/vars/vars.h"

namespace corvane::vars {
namespace {

using base::RandomBelow;

constexpr std::array<std::string_view, 10> kFirstNames = {
    "Alex", "Maria", "Ivan", "Aigul", "John", "Anna", "Timur", "Elena", "Max", "Dana"};
constexpr std::array<std::string_view, 10> kLastNames = {
    "Smith", "Ivanov", "Kim", "Brown", "Petrova", "Osmonov", "Lee", "Garcia", "Muller", "Sato"};
constexpr std::string_view kAlphaNumeric = "abcdefghijklmnopqrstuvwxyz0123456789";
// Reserved for documentation (RFC 2606), so generated addresses never reach a real person.
constexpr std::string_view kEmailDomain = "example.com";

template <std::size_t N>
std::string pick(const std::array<std::string_view, N>& list) {
  return std::string(list[RandomBelow(N)]);
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::string UUID() {
  std::array<unsigned char, 16> b{};
  base::RandomFill(b.data(), b.size());
  // Puts in the fixed bits of a version 4 UUID: the high half of byte 6 becomes 4 and the top two
  // bits of byte 8 become 10, so a random 0xff in both gives 0x4f and 0xbf.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 split the 32 digits into groups of 8, 4, 4, 4 and 12.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[b[i] >> 4]);
    out.push_back(kHex[b[i] & 0x0f]);
  }
  return out;
}

std::optional<std::string> Dynamic(std::string_view name) {
  if (name == "guid" || name == "uuid" || name == "randomUUID") return UUID();
  if (name == "timestamp") return std::to_string(static_cast<long long>(std::time(nullptr)));
  if (name == "isoTimestamp") {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return std::string(buf);
  }
  // The bound itself is excluded, so the range is 0 to 1000.
  if (name == "randomInt") return std::to_string(RandomBelow(1001));
  if (name == "randomBoolean") return std::string(RandomBelow(2) ? "true" : "false");
  if (name == "randomFirstName") return pick(kFirstNames);
  if (name == "randomLastName") return pick(kLastNames);
  if (name == "randomFullName") return pick(kFirstNames) + " " + pick(kLastNames);
  if (name == "randomEmail" || name == "randomExampleEmail") {
    return lower(pick(kFirstNames)) + std::to_string(RandomBelow(100000)) + "@" +
           std::string(kEmailDomain);
  }
  if (name == "randomPhoneNumber") {
    char buf[16];
    // Padding keeps the length at 13 characters: a draw of 42 gives +996000000042.
    std::snprintf(buf, sizeof buf, "+996%09llu",
                  static_cast<unsigned long long>(RandomBelow(1000000000)));
    return std::string(buf);
  }
  if (name == "randomAlphaNumeric") {
    return std::string(1, kAlphaNumeric[RandomBelow(kAlphaNumeric.size())]);
  }
  return std::nullopt;
}

}  // namespace corvane::vars
