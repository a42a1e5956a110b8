#pragma once
// Pieces shared by the signers of this package; not for callers outside it.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/httpauth/httpauth.h"

namespace corvane::httpauth {

// Splits a raw query at '&' (empty pieces dropped) and each piece at its first '='.
struct QueryPiece {
  std::string name, value;
  bool hasEq = false;
};
std::vector<QueryPiece> splitQuery(std::string_view raw);

// text, then each pair query-escaped as name=value, joined with '&'.
std::string joinParams(std::string_view text, const Pairs& pairs);
const std::string* findHeader(const Headers& h, std::string_view name);
void delHeader(Headers& h, std::string_view name);
void setHeader(Headers& h, std::string_view name, std::string value);

// AWS Signature Version 4 steps.
std::string hostOf(const Request& r);
std::string awsPath(std::string_view path, std::string_view service);
std::string awsReencode(std::string_view rawQuery);
std::string awsQuery(std::string_view rawQuery);
// The canonical request of an already signed request (headers and query as sent).
std::string awsCanonicalRequest(const Request& r, std::string_view payload,
                                std::string_view service);

// Digest: the challenges of one header value.
void parseChallenges(std::string_view value, std::vector<Challenge>& out);

// NTLMv2 steps.
std::string md4(std::string_view data);
std::string utf16le(std::string_view utf8);
void SplitNTLMUser(std::string& user, std::string& domain);
std::string NTOWFv2(std::string_view user, std::string_view password, std::string_view domain);
struct NTLMResponses {
  std::string nt, lm;
};
NTLMResponses NTLMv2Response(std::string_view key, std::string_view clientChallenge,
                             uint64_t timestamp, std::string_view serverChallenge,
                             std::string_view targetInfo, bool serverTime);
// The MsvAvTimestamp of the target info, when there is one.
bool avTimestamp(std::string_view targetInfo, uint64_t& out);
uint64_t filetime(std::chrono::system_clock::time_point t);

}  // namespace corvane::httpauth
