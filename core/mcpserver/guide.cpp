// The collection-format guide: what an agent reads before it writes a collection. Every YAML
// example in it is a file of one coherent collection (a test loads and lints them).
#include "core/mcpserver/catalogue.h"

namespace corvane::mcpserver {

// The raw string keeps every line break, space, quote and backslash as typed, so the YAML
// indentation is part of the content and must not be reflowed with the code. The text begins right
// after the opening parenthesis, so it has no blank first line, and it must not contain the
// closing sequence with the guide delimiter. The examples depend on each other: the sign-in
// scenario names auth/login.yaml and users/get-user.yaml and uses the token and password variables
// of environments/local.yaml. Renaming a file or variable in one example means changing the
// others.
const std::string& guideText() {
  static const std::string text = R"guide(# Writing Corvane collections

A Corvane collection is a plain folder inside a Git repository, with one YAML file per request. It documents an API and is used to call it: people send its requests from the Corvane app, continuous integration runs them as tests with `corvane-cli run`, and the mock server answers from the examples saved in it. Everything you write here is reviewed and committed like code.

## Workflow

1. Call `list_collections`. Several collections may be offered (the project's, the ones open in the app, the ones connected before). When more than one is listed, pass `collection` with the id to every other tool. Connect another one with `open_collection`: a local folder, or a Git URL with an optional branch and sub-folder.
2. Call `list_collection`, and read every file with `read_file` before you change it: the user may have edited it since you last looked.
3. Find the API in the code and document what the code really does: methods, paths, query and path parameters, headers, bodies, auth, status codes and the shapes of the responses.
4. Write one request per API operation with `write_request`, grouped in folders by resource. Pass `folder` (or nothing for the collection root); the file name comes from the request name, and a request with the same name in that folder is updated. Pass `path` to update one given file. Update existing requests rather than adding duplicates.
5. Run `validate` and fix every error, and the warnings too.
6. If the API runs locally and the user agrees, check a request with `send_request`. It can save the real response as an example (`save_example`).

To build on an API (a client, an integration, a frontend), call `get_api_reference` and follow it. Take base URLs from the environments, and say what is missing instead of guessing.

Language: match the existing collection. In a new collection, write names and docs in the user's language, not in the language of the code. Keep names short and human: "Get user", not "getUserByIdHandler".

House style: a `style` block in `corvane.yaml` (shown by `list_collection`) wins over the rules here. Names and docs are in its `language`; request names follow `requestNames`; example names start with the status code when `exampleNames` is `status`; docs carry the headings of the `docs` template in its order. `validate` and the write tools report every breach.

## Layout

```text
my-api/                      the collection root (any name)
  corvane.yaml               required: name, variables, auth, scripts
  environments/
    local.yaml               one file per environment
    staging.yaml
  users/                     a folder groups requests
    folder.yaml              optional: display name, order, auth, scripts, variables
    get-user.yaml            one request per file
    create-user.yaml
  fixtures/                  optional: files used in bodies
  .corvane/                  local state, ignored by Git: never write here
```

File names are lower-case slugs of the request name. Inside a folder the order is `seq` (1, 2, 3 ...), else by name; folders and requests share one order.

## corvane.yaml

```yaml
# corvane.yaml
version: 1
name: Users API
variables:
  - name: baseUrl
    value: http://localhost:8080
auth:                        # inherited by every request unless it sets its own
  type: bearer
  bearer:
    token: "{{token}}"
openapi: ../openapi.yaml     # the project's OpenAPI or Swagger description: a path or a URL
style:
  indent: 2                  # JSON bodies are formatted with it on write
  tabs: false
  language: en
  requestNames: sentence     # sentence, title or lower
  exampleNames: status       # example names start with the status code
  fileNames: slug
  docs: |                    # a template whose headings every request's docs must have
    ## Purpose
    ## Errors
```

The `openapi` path is relative to the collection folder. It may lead outside the collection but must stay inside the Git repository. Responses are then checked against the description: `send_request` returns `contract` with the matched operation and its problems, for example `$.id: expected integer, got string`, and `corvane-cli run` fails the contract test. Fix the request, or tell the user that the API and its description disagree. Never edit the description to hide a problem.

## Request file

```yaml
# users/get-user.yaml
type: http                   # http, graphql, websocket, sse, grpc
name: Get user
seq: 1
method: GET                  # GET POST PUT PATCH DELETE HEAD OPTIONS
url: "{{baseUrl}}/users/:id"
pathVars:
  - name: id
    value: "42"
params:
  - name: fields
    value: name,email
    disabled: true           # optional parameters are written disabled
headers:
  - name: Accept
    value: application/json
# auth: inherit is the default and best left out; other types are listed below
body:
  type: none                 # none, json, text, xml, form, multipart, binary
scripts:
  post: |
    pm.test("status is 200", () => pm.response.to.have.status(200));
docs: |
  ## Purpose

  Returns one user by id.

  | Parameter | Meaning |
  |---|---|
  | id | the user's id |

  ## Errors

  404 when there is no such user.
examples:
  - name: 200 OK
    status: 200
    headers:
      - name: Content-Type
        value: application/json
    body: |
      {
        "id": 42,
        "name": "Ada Lovelace",
        "email": "ada@example.com"
      }
    request:
      method: GET
      url: "{{baseUrl}}/users/42"
  - name: 404 Not found
    status: 404
    headers:
      - name: Content-Type
        value: application/json
    body: |
      {
        "error": "user not found"
      }
    request:
      method: GET
      url: "{{baseUrl}}/users/999"
```

Rules:

- Use `{{baseUrl}}` or another variable for the host, never a hard-coded production host.
- Path parameters are `:name` segments with their values in `pathVars`. Query parameters go to `params`, not into the URL.
- `json`, `text` and `xml` bodies hold text. `form` and `multipart` are lists of `{ name, value }`; a multipart file part has `type: file` and a collection-relative path. `binary` uses `file`.
- `docs` is Markdown: purpose, parameters, validation rules, side effects and error statuses. Do not repeat the fields.
- `examples` are request and response pairs, and the mock server returns them. Give the success and the important errors with realistic bodies, each with its `request`: for POST, PUT and PATCH the exact body that leads to that response (an invalid body for a 422 example). `send_request` with `save_example` fills them in.
- WebSocket and SSE examples hold a session instead of a body: status 101 (WebSocket) or 200 (SSE) and `events`, a list of `{ kind: out|in|error|close, data, name?, at? }`. `out` is sent by the client, `in` comes from the server, `name` is the SSE event name, `at` is milliseconds since connecting.
- Tests go in `scripts.post` and use the `pm` object: `pm.test`, `pm.expect`, `pm.response.json()`, `pm.response.to.have.status(200)`. `scripts.pre` runs before sending; `pm.environment.set("token", value)` passes a value to later requests.
- Set `auth` once on the collection or a folder and let requests inherit it; `type: none` marks public operations (login, health).

A public login request with a JSON body and a session example:

```yaml
# auth/login.yaml
name: Login
seq: 1
method: POST
url: "{{baseUrl}}/login"
auth:
  type: none
body:
  type: json
  json: |
    {
      "email": "ada@example.com",
      "password": "{{password}}"
    }
scripts:
  post: |
    pm.environment.set("token", pm.response.json().token);
examples:
  - name: 422 Invalid body
    status: 422
    body: |
      {
        "error": "email is required"
      }
    request:
      method: POST
      url: "{{baseUrl}}/login"
      body:
        type: json
        json: |
          {
            "password": "x"
          }
```

```yaml
# events/order-events.yaml
type: sse
name: Order events
url: "{{baseUrl}}/events"
examples:
  - name: 200 Two events
    status: 200
    events:
      - kind: in
        name: created
        data: '{"id": 1}'
        at: 10
      - kind: in
        name: paid
        data: '{"id": 1}'
        at: 250
```

Auth types and their fields:

- `basic`: username, password.
- `bearer`: token.
- `apikey`: key, value, in (`header` or `query`).
- `jwt`: algorithm (HS256, HS384, HS512, RS256, RS384, RS512, PS256, PS384, PS512, ES256, ES384, ES512); secret (an HMAC secret or a PEM private key, always a secret variable); secretBase64; payload and headers as JSON text; expiresIn in seconds (adds `iat` and `exp`); addTo (`header` or `query`); headerPrefix (`Bearer` by default, an empty string sends the bare token); queryParam (`token` by default). The token is signed on every send.
- `oauth2`: grantType (`client_credentials`, `password` or `authorization_code`), accessTokenUrl, authUrl, clientId, clientSecret, scope, audience, username, password, redirectUri, pkce, clientAuth, tokenPrefix.
- `digest`: username, password. Answers the server's 401 Digest challenge with MD5, SHA-256 and the `-sess` variants.
- `ntlm`: username, password, domain, workstation. An NTLMv2 handshake; the user name may be `DOMAIN\user`.
- `awsv4`: accessKey, secretKey, sessionToken, region, service. Signature Version 4 on every send.
- `oauth1`: consumerKey, consumerSecret, token, tokenSecret, signatureMethod (HMAC-SHA1, HMAC-SHA256, PLAINTEXT or RSA-SHA1), realm, addTo (`header`, `query` or `body`). RFC 5849 with a fresh nonce and timestamp per send; for RSA-SHA1 the consumer secret is a PEM key; `body` needs a form body.

Passwords and secrets are always secret variables, never values in a file.

## Scenarios

A scenario runs requests of the collection in order, without scripts of its own. `extract` takes a value from a response into a variable for the next requests, `expect` checks the response, and `set` gives variables before a step. Write it with `write_scenario`; it is saved as `scenarios/<name>.scenario.yaml` and runs in continuous integration with `corvane-cli run <dir> --scenario <name>`.

```yaml
# scenarios/sign-in.scenario.yaml
name: Sign in and read the profile
steps:
  - request: auth/login.yaml
    set:
      - name: password
        value: "{{password}}"
    extract:
      - name: token
        path: $.token          # from the JSON body by default
      - name: requestId
        from: header
        path: X-Request-Id
      - name: loginStatus
        from: status
    expect:
      status: 200
      maxMs: 2000
      body:
        - path: $.token        # op is exists by default
        - path: $.error
          op: missing
  - delay: 500                 # a pause in milliseconds
  - request: users/get-user.yaml
    expect:
      status: 200
      body:
        - path: $.id
          op: equals
          value: "42"
        - path: $.email
          op: contains
          value: "@"
```

Paths look like `$.a.b`, `$.items[0].id`, `$.items[-1]` (the last item) and `$.items.length`. A failed step stops the scenario unless `continueOnFail: true` is set. The requests' own scripts and tests run too.

## Other protocols

```yaml
# graphql/current-user.yaml
type: graphql
name: Current user
url: "{{baseUrl}}/graphql"
graphql:
  query: |
    query Me { me { id name } }
  variables: |                # JSON text
    {
      "withEmail": false
    }
  operationName: Me
```

```yaml
# chat/chat.yaml
type: websocket
name: Chat
url: "ws://localhost:8080/chat"
websocket:
  messages:                  # saved messages the user can send after connecting
    - name: hello
      body: '{"type": "hello"}'
```

An `sse` request needs just its URL (see `events/order-events.yaml` above).

```yaml
# grpc/get-user.yaml
type: grpc
name: Get user
url: "localhost:50051"       # grpcs:// or tls: true for TLS
grpc:
  method: users.v1.Users/GetUser    # package.Service/Method
  message: |
    {
      "id": 42
    }
  protoFiles:                # relative to the collection; none means server reflection
    - protos/users.proto
  importPaths:
    - protos
  tls: false
  metadata:
    - name: x-tenant
      value: acme
```

## folder.yaml

```yaml
# users/folder.yaml
name: Users                  # display name, by default the folder's own name
seq: 1
auth:                        # the same shape as in requests
  type: bearer
  bearer:
    token: "{{token}}"
variables:
  - name: usersPath
    value: /users
scripts:
  pre: |
    pm.request.headers.add({key: "X-Client", value: "docs"});
```

## Environments

```yaml
# environments/local.yaml
name: Local
variables:
  - name: baseUrl
    value: http://localhost:8080
  - name: token
    secret: true             # no value: secret values live in the system keychain
  - name: password
    secret: true
```

Where `send_request` takes secret values from: the variable `CORVANE_VAR_<NAME>` in the environment the agent server was started with (`CORVANE_VAR_TOKEN` for `token`, `CORVANE_VAR_API_KEY` for `api-key`), else the value the user stored in the Corvane app. A secret with neither is sent empty and listed in `unresolvedVariables`; its value never appears in what `send_request` returns (it shows as `***`), and a saved example holds `{{token}}` instead.

Lookup order, first wins: the environment, then the folders (nearest first), then the collection. Dynamic variables: `{{$guid}}`, `{{$timestamp}}`, `{{$isoTimestamp}}`, `{{$randomInt}}`, `{{$randomBoolean}}`, `{{$randomFirstName}}`, `{{$randomLastName}}`, `{{$randomFullName}}`, `{{$randomEmail}}`, `{{$randomAlphaNumeric}}`, `{{$randomPhoneNumber}}`.

## Never

- Never put real passwords, tokens or API keys in any file: the collection is in Git. Declare the variable with `secret: true` in an environment, and tell the user to fill it in the desktop app (Environments) or through `CORVANE_VAR_<NAME>` in continuous integration.
- Never write into `.corvane/`, and never edit files outside the collection through the tools.
- Do not reformat files you are not changing: the tools already write the canonical form.
)guide";
  // The string is built on the first call and lives until the program ends, so callers may keep
  // the reference and each call returns the same object. C++ makes the initialization of a local
  // static happen once, even when several threads make the first call together.
  return text;
}

}  // namespace corvane::mcpserver
