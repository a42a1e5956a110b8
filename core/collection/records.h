/*
 * Plain value structs describe the contents of a collection, and shared const pointers tie its
 * folders and requests into a tree below Collection::Root. Lookups walk down from Root comparing
 * RelPath, and return pointers that keep their nodes alive even after the Collection itself is
 * gone. FindRequest and FolderChain give a root-first list of folders, which EffectiveAuth takes
 * to settle inherited authorization. WithRequest returns a second Collection with fresh folders
 * along one path, so a reader of the first sees no change. The save functions write requests and
 * scenarios to the RelPath stored in the record.
 */
#pragma once
// The collection records: the YAML files of a collection folder, the JSON the interface and
// agents see, and the in-memory tree everyone reads. A loaded tree is a snapshot: nothing in
// it is changed in place; changes make copies that share the rest.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/error.h"

namespace corvane::collection {

// Every field has an initializer, so a row may be written with its leading fields only
// (KV{name, value}) without a missing-initializer warning.
struct KV {
  std::string Name{};
  std::string Value{};
  // A disabled row keeps its place in the list and is skipped when a URL or an example request is
  // built, so code that reads rows has to test this flag as well as an empty Name.
  bool Disabled = false;
  std::string Type{};

  bool operator==(const KV&) const = default;
};

struct Variable {
  std::string Name;
  std::string Value;
  // SaveEnvironment blanks the Value of a secret variable in its own copy before writing, so a
  // secret read back from the environment file has a name but no value.
  bool Secret = false;

  bool operator==(const Variable&) const = default;
};

struct Body {
  std::string Type;
  std::string JSON;
  std::string Text;
  std::string XML;
  std::vector<KV> Form;
  std::vector<KV> Multipart;
  std::string File;

  bool operator==(const Body&) const = default;
};

struct BasicAuth {
  std::string Username;
  std::string Password;

  bool operator==(const BasicAuth&) const = default;
};

struct BearerAuth {
  std::string Token;

  bool operator==(const BearerAuth&) const = default;
};

struct APIKeyAuth {
  std::string Key;
  std::string Value;
  std::string In;

  bool operator==(const APIKeyAuth&) const = default;
};

struct JWTAuth {
  std::string Algorithm;
  std::string Secret;
  bool SecretBase64 = false;
  std::string Payload;
  std::string Headers;
  int64_t ExpiresIn = 0;
  std::string AddTo;
  // Absent means "Bearer"; present but empty means the bare token.
  std::optional<std::string> HeaderPrefix;
  std::string QueryParam;

  bool operator==(const JWTAuth&) const = default;
};

struct OAuth2 {
  std::string GrantType;
  std::string AccessTokenURL;
  std::string AuthURL;
  std::string ClientID;
  std::string ClientSecret;
  std::string Scope;
  std::string Audience;
  std::string Username;
  std::string Password;
  std::string RedirectURI;
  bool PKCE = false;
  std::string ClientAuth;
  std::string TokenPrefix;

  bool operator==(const OAuth2&) const = default;
};

struct DigestAuth {
  std::string Username;
  std::string Password;

  bool operator==(const DigestAuth&) const = default;
};

struct AWSV4Auth {
  std::string AccessKey;
  std::string SecretKey;
  std::string SessionToken;
  std::string Region;
  std::string Service;

  bool operator==(const AWSV4Auth&) const = default;
};

struct NTLMAuth {
  std::string Username;
  std::string Password;
  std::string Domain;
  std::string Workstation;

  bool operator==(const NTLMAuth&) const = default;
};

struct OAuth1Auth {
  std::string ConsumerKey;
  std::string ConsumerSecret;
  std::string Token;
  std::string TokenSecret;
  std::string SignatureMethod;
  std::string Realm;
  std::string AddTo;

  bool operator==(const OAuth1Auth&) const = default;
};

// Type decides how the block takes part in inheritance: empty or "inherit" defers to the level
// above, and "none" ends the search with no authorization. EffectiveAuth looks at Type alone and
// does not check that the matching optional is set.
struct Auth {
  std::string Type;
  std::optional<BasicAuth> Basic;
  std::optional<BearerAuth> Bearer;
  std::optional<APIKeyAuth> APIKey;
  std::optional<JWTAuth> JWT;
  // The type is qualified because the member has the same name; inside the struct a bare OAuth2
  // would change its meaning from the type to the member, which the language forbids. The same
  // holds for the other collection:: members below.
  std::optional<collection::OAuth2> OAuth2;
  std::optional<DigestAuth> Digest;
  std::optional<AWSV4Auth> AWSV4;
  std::optional<NTLMAuth> NTLM;
  std::optional<OAuth1Auth> OAuth1;

  bool operator==(const Auth&) const = default;
};

struct Scripts {
  std::string Pre;
  std::string Post;

  bool operator==(const Scripts&) const = default;
};

struct GraphQL {
  std::string Query;
  // Kept as text, not as parsed JSON. An example request embeds it as a JSON value when it parses
  // and as a plain string when it does not.
  std::string Variables;
  std::string OperationName;

  bool operator==(const GraphQL&) const = default;
};

struct WSMessage {
  std::string Name;
  std::string Body;

  bool operator==(const WSMessage&) const = default;
};

struct WebSocket {
  std::vector<WSMessage> Messages;

  bool operator==(const WebSocket&) const = default;
};

struct GRPC {
  std::string Method;
  std::string Message;
  std::vector<std::string> ProtoFiles;
  std::vector<std::string> ImportPaths;
  bool TLS = false;
  std::vector<KV> Metadata;

  bool operator==(const GRPC&) const = default;
};

struct ExampleRequest {
  std::string Method;
  std::string URL;
  std::vector<KV> Headers;
  std::optional<collection::Body> Body;

  bool operator==(const ExampleRequest&) const = default;
};

struct ExampleEvent {
  std::string Kind;
  std::string Data;
  std::string Name;
  bool Binary = false;
  int64_t At = 0;

  bool operator==(const ExampleEvent&) const = default;
};

struct Example {
  std::string Name;
  int64_t Status = 0;
  std::vector<KV> Headers;
  std::string Body;
  std::string BodyEncoding;
  std::optional<collection::ExampleRequest> Request;
  std::vector<ExampleEvent> Events;

  // The body as bytes: Base64-decoded when BodyEncoding is "base64" and the decoding works.
  std::string BodyBytes() const;

  bool operator==(const Example&) const = default;
};

struct Request {
  // The key of the request in the tree, compared byte for byte, and also the file SaveRequest
  // writes. WithRequest finds the old request by it, so a copy with a changed RelPath does not
  // replace its source.
  std::string RelPath;
  std::string Type;
  std::string Name;
  // Zero means no set position; such entries come after the numbered ones in Folder::Items.
  int64_t Seq = 0;
  std::string Method;
  std::string URL;
  std::vector<KV> Params;
  std::vector<KV> PathVars;
  std::vector<KV> Headers;
  std::optional<collection::Auth> Auth;
  std::optional<collection::Body> Body;
  std::optional<collection::Scripts> Scripts;
  std::string Docs;
  std::optional<collection::GraphQL> GraphQL;
  std::optional<collection::WebSocket> WebSocket;
  std::optional<collection::GRPC> GRPC;
  std::vector<Example> Examples;

  collection::ExampleRequest ExampleRequest() const;

  // Memberwise, so the order of rows counts, and an absent optional differs from a present but
  // empty one.
  bool operator==(const Request&) const = default;
};

// Declared ahead because a Folder holds pointers to other folders; shared_ptr accepts the
// incomplete type here.
struct Folder;
using FolderPtr = std::shared_ptr<const Folder>;
using RequestPtr = std::shared_ptr<const Request>;

// One entry of a folder listing: exactly one of the two is set.
struct Item {
  FolderPtr Folder;
  RequestPtr Request;
};

// Copying a Folder copies its lists of pointers, not the nodes behind them, so a copy shares its
// children with the source. There is no operator==; comparing FolderPtr values tells whether two
// snapshots share a node.
struct Folder {
  // Empty for the root folder, which is why FindFolder("") returns the root.
  std::string RelPath;
  std::string Name;
  int64_t Seq = 0;
  std::optional<collection::Auth> Auth;
  std::optional<collection::Scripts> Scripts;
  std::vector<Variable> Variables;
  std::vector<FolderPtr> Folders;
  std::vector<RequestPtr> Requests;

  // Sub-folders and requests together, in display order.
  std::vector<Item> Items() const;
};

struct Environment {
  std::string FileName;
  std::string Name;
  std::string Color;
  std::vector<Variable> Variables;

  bool operator==(const Environment&) const = default;
};

struct Extract {
  std::string Name;
  std::string From;
  std::string Path;

  bool operator==(const Extract&) const = default;
};

struct Check {
  std::string Path;
  std::string Op;
  std::string Value;

  bool operator==(const Check&) const = default;
};

struct Expect {
  int64_t Status = 0;
  int64_t MaxMs = 0;
  std::vector<Check> Body;

  bool operator==(const Expect&) const = default;
};

struct Step {
  std::string Request;
  std::string Name;
  bool Disabled = false;
  int64_t Delay = 0;
  std::vector<KV> Set;
  std::vector<collection::Extract> Extract;
  std::optional<collection::Expect> Expect;

  bool operator==(const Step&) const = default;
};

struct Scenario {
  std::string RelPath;
  std::string Name;
  std::string Docs;
  bool ContinueOnFail = false;
  std::vector<Step> Steps;

  bool operator==(const Scenario&) const = default;
};

struct Style {
  int64_t Indent = 0;
  bool Tabs = false;
  std::string Language;
  std::string RequestNames;
  std::string ExampleNames;
  std::string FileNames;
  std::string Docs;

  bool operator==(const Style&) const = default;
};

struct Problem {
  std::string RelPath;
  std::string Error;

  bool operator==(const Problem&) const = default;
};

// After a failed lookup Request is null and Folders is empty. After a successful one Folders has
// at least the root, which WithRequest relies on when it takes the last element.
struct Found {
  RequestPtr Request;
  std::vector<FolderPtr> Folders;  // root first, the request's own folder last
};

struct Collection {
  std::string Path;
  // SaveRoot turns 0 into 1 in the caller's object, which is why it takes the collection by
  // non-const reference.
  int64_t Version = 0;
  std::string Name;
  std::vector<Variable> Variables;
  // Stands in for the root folder's own block, which EffectiveAuth skips.
  std::optional<collection::Auth> Auth;
  std::optional<collection::Scripts> Scripts;
  std::optional<collection::Style> Style;
  std::string OpenAPI;
  FolderPtr Root;
  std::vector<Environment> Environments;
  std::vector<Scenario> Scenarios;
  std::vector<Problem> Problems;

  Found FindRequest(std::string_view relPath) const;
  FolderPtr FindFolder(std::string_view relPath) const;
  // Works from the text of the path, so the request need not exist; folders missing from the tree
  // are left out of the result.
  std::vector<FolderPtr> FolderChain(std::string_view relPath) const;
  // The chain must start with the root folder, because its first element is passed over unread. A
  // chain that starts lower would lose the authorization of its first folder.
  std::optional<collection::Auth> EffectiveAuth(const std::optional<collection::Auth>& own,
                                                const std::vector<FolderPtr>& chain) const;
  std::vector<RequestPtr> AllRequests() const;
  // A new snapshot with the stored request of the same RelPath replaced; false (and this
  // collection unchanged) when there is none or it failed to read.
  std::pair<Collection, bool> WithRequest(Request request) const;
  // A copy whose environments are read again from dir's environments folder.
  base::Result<Collection> WithEnvironments(const std::string& dir) const;
};

}  // namespace corvane::collection
