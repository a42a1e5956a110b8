/*
 * Lists the fields of each record once, so that the encoders and decoders need no code per record.
 * A visitor passes itself and a record to Describe, which calls it back with the field, its YAML
 * key, its JSON key and the omit flags. The visitor picks its handling from the field's C++ type
 * and calls Describe again for nested records. Row order is the order in which both encoders emit
 * keys, so moving a row changes the output. Renaming a key changes the stored or exchanged format,
 * because the JSON decoder looks fields up by that exact text and skips keys it does not know.
 */
#pragma once
// The field table of every record, in declared order: the YAML key (null when the field never
// reaches a file), the JSON key, and when each side leaves an empty field out. One table
// drives YAML reading, YAML writing and JSON both ways.

#include <concepts>
#include <type_traits>

#include "core/collection/collection.h"

namespace corvane::collection {

// Bit flags that can be combined: kOmitYaml | kOmitJson is 3, and each encoder tests its own bit.
// The JSON decoder ignores them, since a missing key is accepted for every field.
enum FieldFlags : unsigned {
  // No bit set, so an empty string, a zero or an empty list is still written. An absent optional
  // is the exception in YAML, where it is skipped whatever the flag.
  kAlways = 0,
  kOmitYaml = 1,  // left out of YAML when empty
  kOmitJson = 2,  // left out of JSON when empty
};

// Matches the exact record type with or without const. One Describe can then serve encoders, which
// hold a const record, and decoders, which fill a mutable one, and no overload accepts a merely
// convertible type.
template <class R, class T>
concept RecordOf = std::same_as<std::remove_const_t<R>, T>;

// A header with just the name "X" becomes a single name pair in YAML, while JSON still carries all
// four keys with empty values.
template <class V, RecordOf<KV> R>
void Describe(V& v, R& r) {
  v(r.Name, "name", "name", kAlways);
  v(r.Value, "value", "value", kOmitYaml);
  v(r.Disabled, "disabled", "disabled", kOmitYaml);
  v(r.Type, "type", "type", kOmitYaml);
}

// A variable with an empty value keeps its name in YAML, so the declaration is not lost.
template <class V, RecordOf<Variable> R>
void Describe(V& v, R& r) {
  v(r.Name, "name", "name", kAlways);
  v(r.Value, "value", "value", kOmitYaml);
  v(r.Secret, "secret", "secret", kOmitYaml);
}

// Type is written even when empty. The rows do not depend on it: content held in another field is
// written as well, so switching the type does not drop it.
template <class V, RecordOf<Body> R>
void Describe(V& v, R& r) {
  v(r.Type, "type", "type", kAlways);
  v(r.JSON, "json", "json", kOmitYaml);
  v(r.Text, "text", "text", kOmitYaml);
  v(r.XML, "xml", "xml", kOmitYaml);
  v(r.Form, "form", "form", kOmitYaml);
  v(r.Multipart, "multipart", "multipart", kOmitYaml);
  v(r.File, "file", "file", kOmitYaml);
}

// An empty user name still appears in YAML, while an empty password leaves no key.
template <class V, RecordOf<BasicAuth> R>
void Describe(V& v, R& r) {
  v(r.Username, "username", "username", kAlways);
  v(r.Password, "password", "password", kOmitYaml);
}

// The token key is written even when empty, so a bearer record never ends up without pairs in
// YAML.
template <class V, RecordOf<BearerAuth> R>
void Describe(V& v, R& r) {
  v(r.Token, "token", "token", kAlways);
}

// Key and value both stay in YAML when empty; the "in" key goes when it is empty.
template <class V, RecordOf<APIKeyAuth> R>
void Describe(V& v, R& r) {
  v(r.Key, "key", "key", kAlways);
  v(r.Value, "value", "value", kAlways);
  v(r.In, "in", "in", kOmitYaml);
}

// Only the algorithm is certain to appear in YAML; the other settings appear once they are filled.
template <class V, RecordOf<JWTAuth> R>
void Describe(V& v, R& r) {
  v(r.Algorithm, "algorithm", "algorithm", kAlways);
  v(r.Secret, "secret", "secret", kOmitYaml);
  v(r.SecretBase64, "secretBase64", "secretBase64", kOmitYaml);
  v(r.Payload, "payload", "payload", kOmitYaml);
  v(r.Headers, "headers", "headers", kOmitYaml);
  v(r.ExpiresIn, "expiresIn", "expiresIn", kOmitYaml);
  v(r.AddTo, "addTo", "addTo", kOmitYaml);
  // This is an optional text with three states: absent is left out of YAML and is null in JSON,
  // while a present "" is written in both. Treating the two as equal would lose an explicitly
  // empty prefix.
  v(r.HeaderPrefix, "headerPrefix", "headerPrefix", kOmitYaml);
  v(r.QueryParam, "queryParam", "queryParam", kOmitYaml);
}

// The grant type, token address and client id are written even when empty. The rest are left out
// when empty, whichever grant type is set, as no row looks at another.
template <class V, RecordOf<OAuth2> R>
void Describe(V& v, R& r) {
  v(r.GrantType, "grantType", "grantType", kAlways);
  v(r.AccessTokenURL, "accessTokenUrl", "accessTokenUrl", kAlways);
  v(r.AuthURL, "authUrl", "authUrl", kOmitYaml);
  v(r.ClientID, "clientId", "clientId", kAlways);
  v(r.ClientSecret, "clientSecret", "clientSecret", kOmitYaml);
  v(r.Scope, "scope", "scope", kOmitYaml);
  v(r.Audience, "audience", "audience", kOmitYaml);
  v(r.Username, "username", "username", kOmitYaml);
  v(r.Password, "password", "password", kOmitYaml);
  v(r.RedirectURI, "redirectUri", "redirectUri", kOmitYaml);
  v(r.PKCE, "pkce", "pkce", kOmitYaml);
  v(r.ClientAuth, "clientAuth", "clientAuth", kOmitYaml);
  v(r.TokenPrefix, "tokenPrefix", "tokenPrefix", kOmitYaml);
}

// Same rows as BasicAuth, yet it needs its own overload because RecordOf matches exact types.
template <class V, RecordOf<DigestAuth> R>
void Describe(V& v, R& r) {
  v(r.Username, "username", "username", kAlways);
  v(r.Password, "password", "password", kOmitYaml);
}

// Region and service stay visible in YAML when empty, as does the access key; the secret key and
// session token do not.
template <class V, RecordOf<AWSV4Auth> R>
void Describe(V& v, R& r) {
  v(r.AccessKey, "accessKey", "accessKey", kAlways);
  v(r.SecretKey, "secretKey", "secretKey", kOmitYaml);
  v(r.SessionToken, "sessionToken", "sessionToken", kOmitYaml);
  v(r.Region, "region", "region", kAlways);
  v(r.Service, "service", "service", kAlways);
}

// Domain and workstation leave no trace in YAML when empty, but JSON still lists both keys.
template <class V, RecordOf<NTLMAuth> R>
void Describe(V& v, R& r) {
  v(r.Username, "username", "username", kAlways);
  v(r.Password, "password", "password", kOmitYaml);
  v(r.Domain, "domain", "domain", kOmitYaml);
  v(r.Workstation, "workstation", "workstation", kOmitYaml);
}

// Only the consumer key is unconditional here; an empty token pair is left out of YAML.
template <class V, RecordOf<OAuth1Auth> R>
void Describe(V& v, R& r) {
  v(r.ConsumerKey, "consumerKey", "consumerKey", kAlways);
  v(r.ConsumerSecret, "consumerSecret", "consumerSecret", kOmitYaml);
  v(r.Token, "token", "token", kOmitYaml);
  v(r.TokenSecret, "tokenSecret", "tokenSecret", kOmitYaml);
  v(r.SignatureMethod, "signatureMethod", "signatureMethod", kOmitYaml);
  v(r.Realm, "realm", "realm", kOmitYaml);
  v(r.AddTo, "addTo", "addTo", kOmitYaml);
}

// Type does not filter the rows below it: a filled jwt record is still written when Type is
// "oauth2". The keys of the nested records are all lower case, such as "apikey", unlike the camel
// case used inside them.
template <class V, RecordOf<Auth> R>
void Describe(V& v, R& r) {
  v(r.Type, "type", "type", kAlways);
  v(r.Basic, "basic", "basic", kOmitYaml);
  v(r.Bearer, "bearer", "bearer", kOmitYaml);
  v(r.APIKey, "apikey", "apikey", kOmitYaml);
  v(r.JWT, "jwt", "jwt", kOmitYaml);
  v(r.OAuth2, "oauth2", "oauth2", kOmitYaml);
  v(r.Digest, "digest", "digest", kOmitYaml);
  v(r.AWSV4, "awsv4", "awsv4", kOmitYaml);
  v(r.NTLM, "ntlm", "ntlm", kOmitYaml);
  v(r.OAuth1, "oauth1", "oauth1", kOmitYaml);
}

// When both scripts are empty, the record yields no pairs in YAML, but JSON still has both keys.
template <class V, RecordOf<Scripts> R>
void Describe(V& v, R& r) {
  v(r.Pre, "pre", "pre", kOmitYaml);
  v(r.Post, "post", "post", kOmitYaml);
}

// Query is kept even when empty, so a new GraphQL record still shows its main key in the file.
template <class V, RecordOf<GraphQL> R>
void Describe(V& v, R& r) {
  v(r.Query, "query", "query", kAlways);
  v(r.Variables, "variables", "variables", kOmitYaml);
  v(r.OperationName, "operationName", "operationName", kOmitYaml);
}

// Both keys are written for each message, so an empty message body stays explicit.
template <class V, RecordOf<WSMessage> R>
void Describe(V& v, R& r) {
  v(r.Name, "name", "name", kAlways);
  v(r.Body, "body", "body", kAlways);
}

// With no messages, YAML gets a record without pairs, and JSON gets an empty array.
template <class V, RecordOf<WebSocket> R>
void Describe(V& v, R& r) {
  v(r.Messages, "messages", "messages", kOmitYaml);
}

// An unset method is still written, so the file shows that one has to be filled in.
template <class V, RecordOf<GRPC> R>
void Describe(V& v, R& r) {
  v(r.Method, "method", "method", kAlways);
  v(r.Message, "message", "message", kOmitYaml);
  v(r.ProtoFiles, "protoFiles", "protoFiles", kOmitYaml);
  v(r.ImportPaths, "importPaths", "importPaths", kOmitYaml);
  v(r.TLS, "tls", "tls", kOmitYaml);
  v(r.Metadata, "metadata", "metadata", kOmitYaml);
}

// No row is unconditional in YAML, so an untouched request snapshot produces no pairs there.
template <class V, RecordOf<ExampleRequest> R>
void Describe(V& v, R& r) {
  v(r.Method, "method", "method", kOmitYaml);
  v(r.URL, "url", "url", kOmitYaml);
  v(r.Headers, "headers", "headers", kOmitYaml);
  // Unlike Request, where an absent body is null in JSON, here the key itself disappears.
  v(r.Body, "body", "body", kOmitYaml | kOmitJson);
}

// The last three rows are dropped from both forms when empty. An event with only kind and data
// gives exactly those two keys in JSON.
template <class V, RecordOf<ExampleEvent> R>
void Describe(V& v, R& r) {
  v(r.Kind, "kind", "kind", kAlways);
  v(r.Data, "data", "data", kOmitYaml);
  v(r.Name, "name", "name", kOmitYaml | kOmitJson);
  v(r.Binary, "binary", "binary", kOmitYaml | kOmitJson);
  v(r.At, "at", "at", kOmitYaml | kOmitJson);
}

// Status is written even when it is 0, so an example without a response code still has the key.
template <class V, RecordOf<Example> R>
void Describe(V& v, R& r) {
  v(r.Name, "name", "name", kAlways);
  v(r.Status, "status", "status", kAlways);
  v(r.Headers, "headers", "headers", kOmitYaml);
  v(r.Body, "body", "body", kOmitYaml);
  v(r.BodyEncoding, "bodyEncoding", "bodyEncoding", kOmitYaml);
  // An example without a saved request or events has neither key in JSON, so readers must accept
  // their absence as well as a value.
  v(r.Request, "request", "request", kOmitYaml | kOmitJson);
  v(r.Events, "events", "events", kOmitYaml | kOmitJson);
}

// The YAML needs type, name and url even when empty; everything else shows up once it is set.
template <class V, RecordOf<Request> R>
void Describe(V& v, R& r) {
  // The null YAML key keeps the path out of the file, while JSON carries it to identify the
  // request.
  v(r.RelPath, nullptr, "relPath", kAlways);
  v(r.Type, "type", "type", kAlways);
  v(r.Name, "name", "name", kAlways);
  // Zero means no explicit position: SortSiblings puts such entries last, so leaving it out of
  // YAML loses nothing.
  v(r.Seq, "seq", "seq", kOmitYaml);
  v(r.Method, "method", "method", kOmitYaml);
  v(r.URL, "url", "url", kAlways);
  v(r.Params, "params", "params", kOmitYaml);
  v(r.PathVars, "pathVars", "pathVars", kOmitYaml);
  v(r.Headers, "headers", "headers", kOmitYaml);
  v(r.Auth, "auth", "auth", kOmitYaml);
  v(r.Body, "body", "body", kOmitYaml);
  v(r.Scripts, "scripts", "scripts", kOmitYaml);
  v(r.Docs, "docs", "docs", kOmitYaml);
  v(r.GraphQL, "graphql", "graphql", kOmitYaml);
  v(r.WebSocket, "websocket", "websocket", kOmitYaml);
  v(r.GRPC, "grpc", "grpc", kOmitYaml);
  v(r.Examples, "examples", "examples", kOmitYaml);
}

// The path goes to JSON alone, as for a request, and seq follows the same zero rule.
template <class V, RecordOf<Folder> R>
void Describe(V& v, R& r) {
  v(r.RelPath, nullptr, "relPath", kAlways);
  v(r.Name, "name", "name", kAlways);
  v(r.Seq, "seq", "seq", kOmitYaml);
  v(r.Auth, "auth", "auth", kOmitYaml);
  v(r.Scripts, "scripts", "scripts", kOmitYaml);
  v(r.Variables, "variables", "variables", kOmitYaml);
}

// The file name is known to JSON only; Name is the separate display text stored inside the file.
template <class V, RecordOf<Environment> R>
void Describe(V& v, R& r) {
  v(r.FileName, nullptr, "fileName", kAlways);
  v(r.Name, "name", "name", kAlways);
  // An environment without a color has no such key in either form, whereas its empty variables
  // still give [] in JSON.
  v(r.Color, "color", "color", kOmitYaml | kOmitJson);
  v(r.Variables, "variables", "variables", kOmitYaml);
}

// An empty source or path leaves just the name in YAML.
template <class V, RecordOf<Extract> R>
void Describe(V& v, R& r) {
  v(r.Name, "name", "name", kAlways);
  v(r.From, "from", "from", kOmitYaml);
  v(r.Path, "path", "path", kOmitYaml);
}

// An empty op or value is left out of YAML, so a check can be a path alone.
template <class V, RecordOf<Check> R>
void Describe(V& v, R& r) {
  v(r.Path, "path", "path", kAlways);
  v(r.Op, "op", "op", kOmitYaml);
  v(r.Value, "value", "value", kOmitYaml);
}

// No row is unconditional, so an expectation with nothing set has no pairs in YAML.
template <class V, RecordOf<Expect> R>
void Describe(V& v, R& r) {
  v(r.Status, "status", "status", kOmitYaml);
  v(r.MaxMs, "maxMs", "maxMs", kOmitYaml);
  v(r.Body, "body", "body", kOmitYaml);
}

// Even the request may be left out of YAML, so a step need not name one.
template <class V, RecordOf<Step> R>
void Describe(V& v, R& r) {
  v(r.Request, "request", "request", kOmitYaml);
  v(r.Name, "name", "name", kOmitYaml);
  v(r.Disabled, "disabled", "disabled", kOmitYaml);
  v(r.Delay, "delay", "delay", kOmitYaml);
  v(r.Set, "set", "set", kOmitYaml);
  v(r.Extract, "extract", "extract", kOmitYaml);
  v(r.Expect, "expect", "expect", kOmitYaml);
}

template <class V, RecordOf<Scenario> R>
void Describe(V& v, R& r) {
  v(r.RelPath, nullptr, "relPath", kAlways);
  v(r.Name, "name", "name", kAlways);
  v(r.Docs, "docs", "docs", kOmitYaml);
  v(r.ContinueOnFail, "continueOnFail", "continueOnFail", kOmitYaml);
  // Written even when empty, so a new scenario's YAML has an explicit empty list.
  v(r.Steps, "steps", "steps", kAlways);
}

// Unset style settings stay out of YAML, which keeps untouched defaults from being pinned in the
// file.
template <class V, RecordOf<Style> R>
void Describe(V& v, R& r) {
  v(r.Indent, "indent", "indent", kOmitYaml);
  v(r.Tabs, "tabs", "tabs", kOmitYaml);
  v(r.Language, "language", "language", kOmitYaml);
  v(r.RequestNames, "requestNames", "requestNames", kOmitYaml);
  v(r.ExampleNames, "exampleNames", "exampleNames", kOmitYaml);
  v(r.FileNames, "fileNames", "fileNames", kOmitYaml);
  v(r.Docs, "docs", "docs", kOmitYaml);
}

// Both YAML keys are null, so this record exists in JSON alone.
template <class V, RecordOf<Problem> R>
void Describe(V& v, R& r) {
  v(r.RelPath, nullptr, "relPath", kAlways);
  v(r.Error, nullptr, "error", kAlways);
}

// Path is for JSON readers and never enters the collection's own file.
template <class V, RecordOf<Collection> R>
void Describe(V& v, R& r) {
  v(r.Path, nullptr, "path", kAlways);
  // Marshal replaces a zero version with 1 before this row is visited, so YAML never shows 0; JSON
  // shows the value as it stands.
  v(r.Version, "version", "version", kAlways);
  v(r.Name, "name", "name", kAlways);
  v(r.Variables, "variables", "variables", kOmitYaml);
  v(r.Auth, "auth", "auth", kOmitYaml);
  v(r.Scripts, "scripts", "scripts", kOmitYaml);
  v(r.Style, "style", "style", kOmitYaml);
  v(r.OpenAPI, "openapi", "openapi", kOmitYaml);
}

}  // namespace corvane::collection
