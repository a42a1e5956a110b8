/*
 * Stores secrets as items of the desktop keyring through libsecret's blocking calls, found by a
 * fixed service and an account of the form scope/name. The Store methods build the account and
 * pass it to the static Read, Write and Remove, which run their libsecret call inside guarded so
 * that a silent keyring ends in a timeout error. Errors arrive as a GError that fromGError
 * converts and frees. Only Get drops the error; lookup, Set and Delete hand it to the caller.
 */
#include "core/secrets/keychain.h"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "core/i18n/i18n.h"

namespace corvane::secrets {
namespace {

constexpr const char* kService = "corvane";
// A locked keyring can wait forever for an unlock prompt nobody answers.
constexpr auto kWatchdog = std::chrono::seconds(3);

const SecretSchema* schema() {
  // Built on the first call and kept for the life of the process, so the returned pointer stays
  // valid; C++ makes this initialization thread-safe.
  static const SecretSchema s = [] {
    SecretSchema v{};
    v.name = "org.freedesktop.Secret.Generic";
    // Items are found by their attributes alone, whoever created them.
    v.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    v.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    v.attributes[1] = {"username", SECRET_SCHEMA_ATTRIBUTE_STRING};
    // The null name ends the attribute list for libsecret.
    v.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return v;
  }();
  return &s;
}

// Scopes and names that join to the same text share one item: ("a/b", "c") and ("a", "b/c") are
// both a/b/c.
std::string account(std::string_view scope, std::string_view name) {
  std::string a(scope);
  a += '/';
  a += name;
  return a;
}

// Runs call(cancellable, &error) with a cancellable that a watchdog trips after kWatchdog.
template <class F>
auto guarded(F&& call, GError** error) {
  GCancellable* cancellable = g_cancellable_new();
  std::mutex mu;
  std::condition_variable_any cv;
  auto result = [&] {
    // Declared inside the lambda so that its destructor, which requests a stop and joins, runs
    // once call has returned. After that no thread can touch cancellable, and the unref below may
    // follow.
    std::jthread watchdog([&](std::stop_token st) {
      std::unique_lock lock(mu);
      // The predicate is always false, so the wait ends only by timeout or by a stop request. The
      // second test tells these apart: a call that finishes within three seconds stops the
      // watchdog without cancelling anything.
      if (!cv.wait_for(lock, st, kWatchdog, [] { return false; }) && !st.stop_requested()) {
        g_cancellable_cancel(cancellable);
      }
    });
    return call(cancellable, error);
  }();
  g_object_unref(cancellable);
  return result;
}

// The keyring's own error text, except for our watchdog, which the user should recognise.
base::Error fromGError(GError* e) {
  base::Error err = g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CANCELLED)
                        ? i18n::Errorf("служба секретов не ответила вовремя")
                              .WithKind(base::ErrorKind::Timeout)
                        : base::Error(e->message ? e->message : "");
  // Frees the caller's error, so e must not be used afterwards; its message is read above, before
  // this.
  g_error_free(e);
  return err;
}

}  // namespace

base::Result<std::optional<std::string>> Keychain::Read(const std::string& acct) {
  GError* error = nullptr;
  gchar* value = guarded(
      [&](GCancellable* c, GError** err) {
        return secret_password_lookup_sync(schema(), c, err, "service", kService, "username",
                                           acct.c_str(), nullptr);
      },
      &error);
  // The error is checked first because a null value alone means that no item matched, which is a
  // successful, empty result.
  if (error) {
    if (value) secret_password_free(value);
    return base::Fail(fromGError(error));
  }
  if (!value) return std::optional<std::string>{};
  std::string out(value);
  secret_password_free(value);
  return std::optional<std::string>(std::move(out));
}

base::Status Keychain::Write(const std::string& acct, std::string_view value) {
  const std::string label = "Password for '" + acct + "' on '" + kService + "'";
  const std::string secret(value);
  GError* error = nullptr;
  gboolean ok = guarded(
      [&](GCancellable* c, GError** err) {
        return secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                          secret.c_str(), c, err, "service", kService,
                                          "username", acct.c_str(), nullptr);
      },
      &error);
  if (error) return base::Fail(fromGError(error));
  if (!ok) return base::Fail(i18n::Errorf("служба секретов не сохранила запись"));
  return base::Ok();
}

base::Result<bool> Keychain::Remove(const std::string& acct) {
  GError* error = nullptr;
  gboolean removed = guarded(
      [&](GCancellable* c, GError** err) {
        return secret_password_clear_sync(schema(), c, err, "service", kService, "username",
                                          acct.c_str(), nullptr);
      },
      &error);
  if (error) return base::Fail(fromGError(error));
  // With no error set, FALSE means that nothing matched the account.
  return removed != FALSE;
}

base::Result<std::optional<std::string>> Keychain::lookup(std::string_view scope,
                                                          std::string_view name) const {
  return Read(account(scope, name));
}

std::optional<std::string> Keychain::Get(std::string_view scope, std::string_view name) const {
  auto r = lookup(scope, name);
  // An unreachable keyring looks like an absent secret here; callers that need the difference use
  // lookup.
  if (!r) return std::nullopt;
  return *r;
}

base::Status Keychain::Set(std::string_view scope, std::string_view name,
                           std::string_view value) const {
  return Write(account(scope, name), value);
}

base::Status Keychain::Delete(std::string_view scope, std::string_view name) const {
  // The bool inside r is ignored, so deleting an absent item succeeds, as Store requires.
  auto r = Remove(account(scope, name));
  if (!r) return base::Fail(r.error());
  return base::Ok();
}

std::shared_ptr<const Store> NewKeychain() { return std::make_shared<Keychain>(); }

}  // namespace corvane::secrets
