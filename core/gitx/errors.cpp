// Error kinds, fixed messages and the hint table that explains Git's own messages.

#include <re2/re2.h>

#include <array>

#include "core/base/text.h"
#include "core/base/url.h"
#include "core/gitx/gitx.h"
#include "core/gitx/internal.h"
#include "core/i18n/i18n.h"

namespace corvane::gitx {

namespace {

// The second value says whether the text is a catalogue key to translate; false marks a fixed code
// that is passed on as it stands.
const Code kTimeout{"Git не ответил вовремя — проверьте сеть или закройте программы, которые "
                    "держат репозиторий",
                    true};
const Code kDirty{"есть незакоммиченные изменения — сначала закоммитьте или отложите их", true};
const Code kMerging{"уже идёт слияние — сначала завершите или отмените его", true};
const Code kRebasing{"идёт rebase — завершите или отмените его в терминале (git rebase --continue "
                     "/ --abort)",
                     true};
const Code kDetached{"вы не на ветке (detached HEAD) — сначала переключитесь на ветку", true};
const Code kNothingToCommit{"нет изменений для коммита", true};
const Code kNoOrigin{"удалённый репозиторий (origin) не настроен — добавьте его URL", true};
const Code kNoCommits{"в репозитории ещё нет коммитов — сначала закоммитьте изменения", true};
const Code kUnresolved{"остались неразрешённые конфликты — разрешите их, затем завершите слияние",
                       true};
const Code kNoMerge{"слияние не выполняется", true};
const Code kNothingToStash{"нет изменений для сохранения", true};
const Code kNoStash{"нет сохранённых изменений (stash)", true};
// These three reach the caller as this exact text in every language, so changing one changes what
// callers compare against.
const Code kGitNotFound{"GIT_NOT_FOUND", false};
const Code kNotARepo{"NOT_A_REPO", false};
const Code kIdentityMissing{"GIT_IDENTITY_MISSING", false};

// Chosen by the Forbidden flag of an error, not by matching Git's message, so hintKey does not
// return it.
constexpr std::string_view kForbiddenHint =
    "нет прав на запись в репозиторий или ветка защищена: попросите доступ у владельца "
    "репозитория или отправьте изменения через Merge/Pull Request";
// The %s takes the folder and is filled in after translation, so each translation needs one too.
constexpr std::string_view kUntrusted =
    "Папка принадлежит другому пользователю, и Git не работает с ней без вашего подтверждения: %s";

// The search is exact about case; callers that want to ignore case pass lowered text.
bool has(std::string_view s, std::string_view part) { return s.find(part) != s.npos; }

// A text in every message language, from a function of the language code.
template <class F>
std::array<std::string, 3> inEveryLanguage(F&& f) {
  // The size is fixed, and langs is indexed without a check, so Languages() must offer at least
  // three entries. Texts stand in the order of that list.
  std::array<std::string, 3> out;
  const auto& langs = i18n::Languages();
  for (size_t i = 0; i < out.size(); ++i) out[i] = f(langs[i]);
  return out;
}

}  // namespace

// Each handle is the address of a constant above, so codes are compared by pointer and equal texts
// would still be different codes.
const CodeRef errTimeout = &kTimeout, errDirty = &kDirty, errMerging = &kMerging,
              errRebasing = &kRebasing, errDetached = &kDetached,
              errNothingToCommit = &kNothingToCommit, errNoOrigin = &kNoOrigin,
              errNoCommits = &kNoCommits, errUnresolved = &kUnresolved, errNoMerge = &kNoMerge,
              errNothingToStash = &kNothingToStash, errNoStash = &kNoStash;
const CodeRef ErrGitNotFound = &kGitNotFound, ErrNotARepo = &kNotARepo,
              ErrIdentityMissing = &kIdentityMissing;

namespace {
// The details are shared static objects: identity is the address of the code.
struct CodeDetail : base::ErrorDetail {
  // Compared by address in Is, so it must point to one of the shared constants and not to a copy.
  CodeRef code;
  explicit CodeDetail(CodeRef c) : code(c) {}
};
}  // namespace

// Builds the error for a code: all translations or the bare key as text, plus the code itself as a
// detail. Is relies on that detail, so rewording a message does not break recognition.
base::Error Err(CodeRef code) {
  base::Error e = code->translated
                      ? base::Error::Localized(inEveryLanguage([&](const std::string& lang) {
                          return i18n::TIn(lang, code->key);
                        }))
                      : base::Error(std::string(code->key));
  // A timeout also carries the general kind, for callers that look at kinds and not at these
  // codes.
  if (code == errTimeout) e = e.WithKind(base::ErrorKind::DeadlineExceeded);
  return e.WithDetail(std::make_shared<const CodeDetail>(code));
}

// Walks the chain of causes, so a wrapped error still matches. A missing detail, or one of another
// type, gives null from the cast and the walk goes on.
bool Is(const base::Error& err, CodeRef code) {
  for (const base::Error* e = &err; e; e = e->cause()) {
    if (auto* d = dynamic_cast<const CodeDetail*>(e->detail()); d && d->code == code) return true;
  }
  return false;
}

// Expects text already in lower case, because the markers are and the search is exact:
// "Authentication failed" with its capital would not match. Both 401 and 403 count as failures
// here.
bool isAuthFailure(std::string_view t) {
  static constexpr std::string_view markers[] = {
      "authentication failed",
      "could not read username",
      "could not read password",
      "terminal prompts disabled",
      "cannot prompt because user interactivity has been disabled",
      "the requested url returned error: 401",
      "the requested url returned error: 403",
      "http basic: access denied",
  };
  for (auto m : markers) {
    if (has(t, m)) return true;
  }
  return false;
}

namespace internal {

// The catalogue key of the hint for a message (or a fixed message's key); empty when none.
std::string_view hintKey(std::string_view msg) {
  static const RE2 refspec("src refspec .* does not match any");
  // Lowered once for all the tests below, so every fragment and the pattern must be written in
  // lower case. The first match wins, which makes the order of the tests part of the result.
  std::string m = base::ToLower(msg);
  auto any = [&](std::initializer_list<std::string_view> parts) {
    for (auto p : parts) {
      if (has(m, p)) return true;
    }
    return false;
  };
  // SSH refusals tend to end with "Could not read from remote repository" as well, so they are
  // tested before the general network case at the end.
  if (any({"permission denied (publickey", "no supported authentication methods"}))
    return "сервер не принял SSH-ключ: добавьте публичный ключ в профиль на сервере Git или "
           "используйте HTTPS-адрес с токеном (Настройки → Git)";
  if (any({"host key verification failed"}))
    return "SSH-ключ сервера неизвестен: подключитесь к серверу один раз из терминала (ssh), "
           "чтобы подтвердить его, или используйте HTTPS-адрес";
  // An HTTP refusal reads "unable to access" followed by "The requested URL returned error: 403";
  // tested later, it would be reported as a network problem.
  if (isAuthFailure(m))
    return "ошибка авторизации Git: добавьте логин и токен сервера в Настройки → Git или "
           "настройте SSH-ключ";
  if (any({"ssl certificate problem", "certificate verify failed"}) ||
      (has(m, "schannel") && has(m, "certificate")))
    return "Git не доверяет сертификату сервера. Добавьте корпоративный CA в Настройки → "
           "Сертификаты (или в хранилище сертификатов Windows)";
  // Has to precede the general case too: "unable to access ... Could not resolve host" contains
  // fragments of both.
  if (any({"could not resolve host", "could not resolve hostname"}))
    return "сервер Git не найден: проверьте адрес репозитория, подключение к сети и прокси";
  if (any({"does not appear to be a git repository"}))
    return "удалённый репозиторий origin не настроен или недоступен — проверьте его URL";
  // Git puts the address between the two parts, so they are looked for separately.
  if (has(m, "repository") && has(m, "not found"))
    return "репозиторий не найден: проверьте URL и права доступа";
  // The branch name stands in the middle, hence a pattern. Its dot does not cross a line break, so
  // both halves must be on one line.
  if (RE2::PartialMatch(m, refspec))
    return "нечего отправлять: в ветке ещё нет коммитов — сначала закоммитьте изменения";
  if (any({"there is no tracking information"}))
    return "ветка ещё не связана с удалённой: сначала опубликуйте её на сервере (кнопка "
           "«Опубликовать»)";
  // Returns the key of the fixed message, so Git's refusal and the program's own check read the
  // same.
  if (any({"you are not currently on a branch"})) return errDetached->key;
  if (any({"you have unmerged files", "you have not concluded your merge", "is unmerged",
           "unresolved conflict"}))
    return "есть неразрешённые конфликты: разрешите их и завершите слияние (или отмените его)";
  // The path of the lock file comes between these words, and index.lock alone could be mentioned
  // for other reasons.
  if (has(m, "index.lock") && has(m, "exists"))
    return "репозиторий занят другой программой Git (index.lock): закройте другие Git-клиенты и "
           "терминалы; если ни один не запущен — удалите файл .git/index.lock";
  if (any({"not something we can merge"}))
    return "ветка для слияния не найдена — обновите список веток (кнопка ⟳ в панели Git)";
  if (any({"refusing to merge unrelated histories"}))
    return "у веток нет общей истории — слить их автоматически нельзя";
  if (any({"hook declined", "protected branch"}))
    return "сервер отклонил отправку: ветка защищена или изменения не прошли проверки "
           "репозитория";
  if (any({"non-fast-forward", "fetch first", "[rejected]"}))
    return "отправка отклонена: в удалённой ветке есть новые коммиты. Сначала нажмите «Получить»";
  if (any({"would be overwritten"}))
    return "локальные изменения будут перезаписаны — сначала закоммитьте или отложите их";
  if (any({"is not fully merged"}))
    return "в ветке есть коммиты, которых нет в других ветках — удалите её принудительно, если "
           "они не нужны";
  if (any({"do not have the initial commit", "does not have any commits"}))
    return errNoCommits->key;
  if (any({"no stash entries"})) return errNoStash->key;
  // The broadest fragments come last; they catch remote failures that no test above could name
  // more exactly.
  if (any({"unable to access", "could not read from remote repository", "connection timed out",
           "connection refused"}))
    return "нет доступа к удалённому репозиторию (сеть/URL/прокси)";
  // No hint: the callers then show Git's message alone.
  return {};
}

// Turns a failed command into an error whose text is the hint, a blank line and Git's message, in
// every language. Forbidden is looked at first because hintKey would take a message with error 403
// for a login failure.
base::Error commandError(Error detail) {
  std::string_view key = detail.Forbidden ? kForbiddenHint : hintKey(detail.Msg);
  // The texts are finished before detail is moved into the error below. The key stays valid in any
  // case, since it views literals or static codes and not detail.Msg.
  auto texts = inEveryLanguage([&](const std::string& lang) {
    if (key.empty()) return detail.Msg;
    return i18n::TIn(lang, key) + "\n\n" + detail.Msg;
  });
  return base::Error::Localized(std::move(texts))
      .WithDetail(std::make_shared<const Error>(std::move(detail)));
}

base::Error authError(AuthError detail) {
  // Taken first, because the next line moves detail away.
  std::string text = detail.Text();
  return base::Error(std::move(text)).WithDetail(std::make_shared<const AuthError>(std::move(detail)));
}

}  // namespace internal

// Uses the current language only, unlike commandError, which prepares all of them.
std::string hint(std::string_view msg) {
  auto key = internal::hintKey(msg);
  return key.empty() ? std::string() : i18n::T(key);
}

// Makes the same choice between flag and message as commandError, so both give the same hint.
std::string Error::Hint() const { return Forbidden ? i18n::T(kForbiddenHint) : hint(Msg); }

std::string Error::Text() const {
  std::string h = Hint();
  return h.empty() ? Msg : h + "\n\n" + Msg;
}

// Three fields parted by bars. Msg comes last, so a reader that splits at the first two bars gets
// it whole even when it contains a bar itself.
std::string AuthError::Text() const { return "GIT_AUTH_REQUIRED|" + Host + "|" + Msg; }

std::string authHost(std::string_view msg) {
  static const RE2 re("(?i)(?:for|to access) '(https?)://([^/']+)");
  std::string scheme, host;
  if (!RE2::PartialMatch(msg, re, &scheme, &host)) return {};
  host = base::ToLower(host);
  // The last @ is used, so a user part that contains one is still removed completely.
  if (auto at = host.rfind('@'); at != host.npos) host = host.substr(at + 1);
  return host;
}

// Gives the lower-case host of an http or https address, and nothing for other schemes or text
// that does not parse.
std::string credHost(std::string_view address) {
  auto u = base::ParseURL(internal::trim(address));
  if (!u || (u->scheme != "https" && u->scheme != "http")) return {};
  return base::ToLower(u->host);
}

// Removes whole lines that speak of the credential helper and keeps the rest in order with their
// original case.
std::string cleanAuthMsg(std::string_view msg) {
  std::string out;
  size_t start = 0;
  bool first = true;
  // The equal sign lets the empty piece after a final line break be visited; the search from there
  // finds nothing and ends the loop.
  while (start <= msg.size()) {
    size_t nl = msg.find('\n', start);
    std::string_view line = msg.substr(start, nl == msg.npos ? msg.npos : nl - start);
    std::string lower = base::ToLower(line);
    // The Git Credential Manager's help link, in its short and long forms.
    bool drop = has(lower, "cannot prompt because") || has(lower, "aka.ms/gcm") ||
                has(lower, "git-credential-manager");
    if (!drop) {
      // The break goes before each kept line but the first, so a dropped line leaves no gap: A,
      // help, B becomes A and B on two lines.
      if (!first) out += '\n';
      out += line;
      first = false;
    }
    if (nl == msg.npos) break;
    start = nl + 1;
  }
  return internal::trim(out);
}

// Recognises Git's refusal of a folder that belongs to another user and extracts that folder.
// Gives nothing when the message is a different one or names no folder.
std::optional<UntrustedError> untrusted(const base::Error& err) {
  static const RE2 safeDir("safe\\.directory '([^\\r\\n]+)'\\s*$");
  static const RE2 dubious("dubious ownership in repository at '([^\\r\\n]+)'");
  std::string text = err.message();
  // Git's raw message is preferred, since the error's own text can have a translated hint in
  // front.
  if (auto* g = err.As<Error>()) text = g->Msg;
  if (!has(base::ToLower(text), "dubious ownership")) return std::nullopt;
  std::string dir;
  // The folder in the suggested safe.directory setting at the very end of the text is tried first,
  // the one in the opening complaint second. If neither matches, dir stays empty.
  if (!RE2::PartialMatch(text, safeDir, &dir)) RE2::PartialMatch(text, dubious, &dir);
  dir = internal::trim(dir);
  if (dir.empty()) return std::nullopt;
  UntrustedError u;
  u.Dir = dir;
  u.Msg = text;
  return u;
}

namespace internal {

base::Error untrustedError(UntrustedError u) {
  // The folder is written into every translation before u is moved into the detail, where callers
  // can still read Dir and Msg.
  auto texts = inEveryLanguage([&](const std::string& lang) {
    return base::Format(i18n::TIn(lang, kUntrusted), u.Dir);
  });
  return base::Error::Localized(std::move(texts))
      .WithDetail(std::make_shared<const UntrustedError>(std::move(u)));
}

}  // namespace internal

}  // namespace corvane::gitx
