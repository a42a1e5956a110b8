// Reading both versions of a file as its record and wording the fields that changed.

#include <map>
#include <optional>
#include <set>

#include "core/base/path.h"
#include "core/base/text.h"
#include "core/collection/collection.h"
#include "core/i18n/i18n.h"
#include "core/semdiff/semdiff.h"

namespace corvane::semdiff {

namespace {

namespace col = corvane::collection;

// Collects changes in the order the helpers report them. Each phrase is formatted when it is
// added, so a later switch of language does not reword the list.
struct Out {
  std::vector<Change> list;
  template <class... A>
  void add(const char* kind, std::string_view key, const A&... args) {
    list.push_back({kind, i18n::Tf(key, args...)});
  }
};

std::string orDefault(const std::string& s, const char* dflt) { return s.empty() ? dflt : s; }

// Wordings for one sort of key/value list, which let kvs serve parameters, path variables, headers
// and metadata alike. Each phrase is also the key handed to Tf, so rewording it here affects its
// translations.
struct KVPhrases {
  const char *added, *removed, *changed, *enabled, *disabled;
};

constexpr KVPhrases kParams{"добавлен параметр %s", "удалён параметр %s", "изменён параметр %s",
                            "включён параметр %s", "выключен параметр %s"};
constexpr KVPhrases kPathVars{"добавлена переменная пути %s", "удалена переменная пути %s",
                              "изменена переменная пути %s", "включена переменная пути %s",
                              "выключена переменная пути %s"};
constexpr KVPhrases kHeaders{"добавлен заголовок %s", "удалён заголовок %s",
                             "изменён заголовок %s", "включён заголовок %s",
                             "выключен заголовок %s"};
constexpr KVPhrases kMetadata{"добавлены метаданные %s", "удалены метаданные %s",
                              "изменены метаданные %s", "включены метаданные %s",
                              "выключены метаданные %s"};

struct NamedPhrases {
  const char *added, *removed, *changed;
};
constexpr NamedPhrases kMessages{"добавлено сообщение «%s»", "удалено сообщение «%s»",
                                 "изменено сообщение «%s»"};
constexpr NamedPhrases kExamples{"добавлен пример «%s»", "удалён пример «%s»",
                                 "изменён пример «%s»"};

// Matches entries by lowercased name, so Accept and ACCEPT are one entry, though the new spelling
// still counts as a change. Additions and changes follow the new list's order; removals come after
// them in the old list's order.
void kvs(Out& out, const std::vector<col::KV>& o, const std::vector<col::KV>& n,
         const KVPhrases& p) {
  std::map<std::string, const col::KV*> old;
  // The last of several old entries with one name wins, and each new entry of that name is
  // compared with it. The pointers refer to elements of o.
  for (const auto& kv : o) old[base::ToLower(kv.Name)] = &kv;
  std::set<std::string> seen;
  for (const auto& kv : n) {
    std::string key = base::ToLower(kv.Name);
    seen.insert(key);
    auto it = old.find(key);
    if (it == old.end()) {
      out.add("added", p.added, kv.Name);
    } else if (it->second->Disabled != kv.Disabled && it->second->Value == kv.Value) {
      // A flipped flag with the same value gets its own wording. If the value differs too, as in
      // enabled v → disabled w, the plain "changed" phrase below applies.
      out.add("changed", kv.Disabled ? p.disabled : p.enabled, kv.Name);
    } else if (!(*it->second == kv)) {
      out.add("changed", p.changed, kv.Name);
    }
  }
  // Old names that occur twice are reported once, under the first spelling: Gone and gone, both
  // missing from the new list, give one line for Gone.
  std::set<std::string> reported;
  for (const auto& kv : o) {
    std::string key = base::ToLower(kv.Name);
    if (seen.count(key) || !reported.insert(key).second) continue;
    out.add("removed", p.removed, kv.Name);
  }
}

// Unlike in kvs, names are compared exactly, so a renamed variable, or one whose letter case
// changed, comes out as an addition followed by a removal.
void vars(Out& out, const std::vector<col::Variable>& o, const std::vector<col::Variable>& n) {
  auto find = [](const std::vector<col::Variable>& list, const std::string& name) {
    const col::Variable* hit = nullptr;
    for (const auto& v : list) {
      // There is no early exit: the last variable of a repeated name is the one compared.
      if (v.Name == name) hit = &v;
    }
    return hit;
  };
  for (const auto& v : n) {
    const col::Variable* was = find(o, v.Name);
    if (!was) {
      out.add("added", "добавлена переменная %s", v.Name);
    } else if (!(*was == v)) {
      out.add("changed", "изменена переменная %s", v.Name);
    }
  }
  for (const auto& v : o) {
    if (!find(n, v.Name)) out.add("removed", "удалена переменная %s", v.Name);
  }
}

// A missing block and an empty type both read as inherit. Two different blocks of one type, such
// as bearer with token a and then b, give the settings line, which names just the type and keeps
// the token out of the text.
void auth(Out& out, const std::optional<col::Auth>& o, const std::optional<col::Auth>& n) {
  if (o == n) return;
  std::string a = o ? orDefault(o->Type, "inherit") : "inherit";
  std::string b = n ? orDefault(n->Type, "inherit") : "inherit";
  if (a == b) {
    out.add("changed", "настройки авторизации (%s)", b);
  } else {
    out.add("changed", "авторизация: %s → %s", a, b);
  }
}

// A missing block and an empty type both read as none, which turns none → json into an addition
// and json → none into a removal; json → text is a change of type.
void body(Out& out, const std::optional<col::Body>& o, const std::optional<col::Body>& n) {
  if (o == n) return;
  std::string a = o ? orDefault(o->Type, "none") : "none";
  std::string b = n ? orDefault(n->Type, "none") : "none";
  if (a == b) {
    out.add("changed", "тело (%s)", b);
  } else if (a == "none") {
    out.add("added", "тело (%s)", b);
  } else if (b == "none") {
    out.add("removed", "тело (%s)", a);
  } else {
    out.add("changed", "тип тела: %s → %s", a, b);
  }
}

void text(Out& out, const std::string& o, const std::string& n, std::string_view key) {
  if (o == n) return;
  out.add(o.empty() ? "added" : n.empty() ? "removed" : "changed", key);
}

void scripts(Out& out, const std::optional<col::Scripts>& o, const std::optional<col::Scripts>& n) {
  // A missing block becomes one with empty scripts, so going from no block to an empty one reports
  // nothing.
  col::Scripts a = o.value_or(col::Scripts{}), b = n.value_or(col::Scripts{});
  text(out, a.Pre, b.Pre, "скрипт перед запросом");
  text(out, a.Post, b.Post, "скрипт после ответа (тесты)");
}

// Items keyed by name and the count of earlier items of that name: two "200"s stay apart.
template <class T>
void named(Out& out, const std::vector<T>& o, const std::vector<T>& n, const NamedPhrases& p) {
  auto keyed = [](const std::vector<T>& list) {
    std::map<std::string, int> counts;
    std::vector<std::pair<std::string, const T*>> out;
    for (const auto& item : list) {
      int k = counts[item.Name]++;
      // The NUL keeps name and count from running together: without it "a1" with count 0 and "a"
      // with count 10 would both give "a10".
      out.emplace_back(item.Name + '\0' + std::to_string(k), &item);
    }
    return out;
  };
  auto ok = keyed(o), nk = keyed(n);
  // The map serves lookup, while ok keeps the old order for the removals below. Items pair up by
  // position within a name, so dropping the first of two differing "200" items reports one change
  // and one removal.
  std::map<std::string, const T*> oldBy(ok.begin(), ok.end());
  std::set<std::string> newKeys;
  for (const auto& [key, item] : nk) {
    newKeys.insert(key);
    auto it = oldBy.find(key);
    if (it == oldBy.end()) {
      out.add("added", p.added, item->Name);
    } else if (!(*it->second == *item)) {
      out.add("changed", p.changed, item->Name);
    }
  }
  for (const auto& [key, item] : ok) {
    if (!newKeys.count(key)) out.add("removed", p.removed, item->Name);
  }
}

// Reports differences in a fixed order. The sequence check must stay last, because it depends on
// whether anything was added to out before it.
void describeRequest(Out& out, const col::Request& o, const col::Request& n) {
  if (o.Name != n.Name) out.add("changed", "переименован: «%s» → «%s»", o.Name, n.Name);
  if (o.Type != n.Type)
    out.add("changed", "тип: %s → %s", orDefault(o.Type, "http"), orDefault(n.Type, "http"));
  if (!base::EqualFold(o.Method, n.Method))
    out.add("changed", "метод: %s → %s", orDefault(o.Method, "GET"), orDefault(n.Method, "GET"));
  if (o.URL != n.URL) out.add("changed", "URL: %s → %s", o.URL, n.URL);
  kvs(out, o.Params, n.Params, kParams);
  kvs(out, o.PathVars, n.PathVars, kPathVars);
  kvs(out, o.Headers, n.Headers, kHeaders);
  auth(out, o.Auth, n.Auth);
  body(out, o.Body, n.Body);
  scripts(out, o.Scripts, n.Scripts);
  text(out, o.Docs, n.Docs, "описание");
  if (o.GraphQL != n.GraphQL) {
    // Default blocks stand in for missing ones, so a newly added block is described through the
    // fields it fills.
    col::GraphQL a = o.GraphQL.value_or(col::GraphQL{}), b = n.GraphQL.value_or(col::GraphQL{});
    if (a.Query != b.Query) out.add("changed", "запрос GraphQL");
    if (a.Variables != b.Variables) out.add("changed", "переменные GraphQL");
    if (a.OperationName != b.OperationName)
      out.add("changed", "операция GraphQL: %s → %s", orDefault(a.OperationName, "—"),
              orDefault(b.OperationName, "—"));
  }
  if (o.WebSocket != n.WebSocket) {
    col::WebSocket a = o.WebSocket.value_or(col::WebSocket{}),
                   b = n.WebSocket.value_or(col::WebSocket{});
    named(out, a.Messages, b.Messages, kMessages);
  }
  if (o.GRPC != n.GRPC) {
    col::GRPC a = o.GRPC.value_or(col::GRPC{}), b = n.GRPC.value_or(col::GRPC{});
    if (a.Method != b.Method)
      out.add("changed", "метод gRPC: %s → %s", orDefault(a.Method, "—"), orDefault(b.Method, "—"));
    if (a.Message != b.Message) out.add("changed", "сообщение gRPC");
    kvs(out, a.Metadata, b.Metadata, kMetadata);
    if (a.ProtoFiles != b.ProtoFiles || a.ImportPaths != b.ImportPaths || a.TLS != b.TLS)
      out.add("changed", "настройки gRPC");
  }
  named(out, o.Examples, n.Examples, kExamples);
  // A new position is worth a line just when nothing else was reported: seq 1 → 2 alone is listed,
  // but together with a new URL it is left out.
  if (o.Seq != n.Seq && out.list.empty()) out.add("changed", "порядок в папке");
}

void describeFolder(Out& out, const col::Folder& o, const col::Folder& n) {
  if (o.Name != n.Name) out.add("changed", "переименована: «%s» → «%s»", o.Name, n.Name);
  vars(out, o.Variables, n.Variables);
  auth(out, o.Auth, n.Auth);
  scripts(out, o.Scripts, n.Scripts);
  if (o.Seq != n.Seq && out.list.empty()) out.add("changed", "порядок");
}

void describeCollection(Out& out, const col::Collection& o, const col::Collection& n) {
  if (o.Name != n.Name) out.add("changed", "название коллекции: «%s» → «%s»", o.Name, n.Name);
  vars(out, o.Variables, n.Variables);
  auth(out, o.Auth, n.Auth);
  scripts(out, o.Scripts, n.Scripts);
  if (o.Style != n.Style) out.add("changed", "стиль коллекции");
}

void describeEnv(Out& out, const col::Environment& o, const col::Environment& n) {
  if (o.Name != n.Name) out.add("changed", "переименовано: «%s» → «%s»", o.Name, n.Name);
  vars(out, o.Variables, n.Variables);
}

// Steps are compared by index, not matched by content. Putting x before a, b, c gives the count 3
// → 4 and then steps 1, 2 and 3 as changed; the fourth shows in the count alone.
void describeScenario(Out& out, const col::Scenario& o, const col::Scenario& n) {
  if (o.Name != n.Name) out.add("changed", "переименован: «%s» → «%s»", o.Name, n.Name);
  if (o.Steps.size() != n.Steps.size())
    out.add("changed", "шагов: %d → %d", int(o.Steps.size()), int(n.Steps.size()));
  for (size_t i = 0; i < std::min(o.Steps.size(), n.Steps.size()); ++i) {
    if (!(o.Steps[i] == n.Steps[i])) out.add("changed", "изменён шаг %d", int(i + 1));
  }
  if (o.ContinueOnFail != n.ContinueOnFail || o.Docs != n.Docs)
    out.add("changed", "настройки сценария");
}

// Decodes one version; an empty content is the empty record and counts as read.
template <class T>
bool parse(std::string_view content, T& rec) {
  if (content.empty()) return true;
  return bool(col::Unmarshal(content, rec));
}

// Cuts at the last dot: get.user.yaml becomes get.user, and a name without a dot is returned
// whole.
std::string stem(const std::string& base) {
  auto dot = base.rfind('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

// Decodes both versions into T, then fills the title and the changes; f.status must be set before
// the call. Callers name T themselves, since it cannot be deduced from a lambda passed as
// std::function.
template <class T, class F>
void both(File& f, std::string_view oc, std::string_view nc, F&& describe,
          std::function<std::string(const T&, const T&)> title) {
  T o{}, n{};
  bool okO = parse(oc, o), okN = parse(nc, n);
  // A version that fails to decode still lends the name it got to the title.
  f.title = title(o, n);
  // An added or removed file gets no field list. Both versions must have decoded, or fields that
  // were not read would show up as differences.
  if (okO && okN && f.status == "changed") {
    Out out;
    describe(out, o, n);
    f.changes = std::move(out.list);
  }
}

}  // namespace

// Normalises the path, derives the status from which contents are empty and the kind from the
// path, then lets both compare the contents as the matching record type. Files of kind other are
// not decoded and are titled by their path.
File Describe(std::string_view path, std::string_view oldContent, std::string_view newContent) {
  std::string p(path);
  for (auto& c : p) {
    // Backslashes are replaced first so that Clean and the prefix checks below see one separator:
    // users\get.yaml becomes users/get.yaml.
    if (c == '\\') c = '/';
  }
  p = base::Clean(p);
  File f;
  f.status = !oldContent.empty() && !newContent.empty() ? "changed"
             : !newContent.empty()                      ? "added"
             : !oldContent.empty()                      ? "removed"
                                                        : "changed";
  std::string last = base::Base(p);
  std::string ext = base::ToLower(base::Ext(last));
  std::string lowerLast = base::ToLower(last);
  // The order of the tests settles overlaps: environments/folder.yaml is a folder,
  // environments/a.scenario.yaml an environment and .corvane/a.scenario.yaml a scenario. The
  // collection file must sit at the root, so sub/corvane.yaml falls through to request.
  if (ext != ".yaml" && ext != ".yml") {
    f.kind = "other";
  } else if (p == "corvane.yaml") {
    f.kind = "collection";
  } else if (last == "folder.yaml") {
    f.kind = "folder";
  } else if (p.starts_with("environments/")) {
    f.kind = "environment";
  } else if (lowerLast.ends_with(".scenario.yaml")) {
    f.kind = "scenario";
  } else if (p.starts_with(".corvane/")) {
    f.kind = "other";
  } else {
    f.kind = "request";
  }
  // The new name wins, then the old one, so a removed file is titled by its last content; the path
  // is the last resort.
  auto pick = [](const std::string& n, const std::string& o, const std::string& fallback) {
    return !n.empty() ? n : !o.empty() ? o : fallback;
  };

  if (f.kind == "other") {
    f.title = p;
  } else if (f.kind == "request") {
    both<col::Request>(f, oldContent, newContent, describeRequest,
                       [&](const col::Request& o, const col::Request& n) {
                         return pick(n.Name, o.Name, stem(last));
                       });
  } else if (f.kind == "folder") {
    both<col::Folder>(f, oldContent, newContent, describeFolder,
                      [&](const col::Folder& o, const col::Folder& n) {
                        // The fallback is the parent directory: users/folder.yaml gives users.
                        return pick(n.Name, o.Name, base::Base(base::Dir(p)));
                      });
  } else if (f.kind == "collection") {
    both<col::Collection>(f, oldContent, newContent, describeCollection,
                          [&](const col::Collection& o, const col::Collection& n) {
                            return pick(n.Name, o.Name, "");
                          });
  } else if (f.kind == "environment") {
    both<col::Environment>(f, oldContent, newContent, describeEnv,
                           [&](const col::Environment& o, const col::Environment& n) {
                             return pick(n.Name, o.Name, stem(last));
                           });
  } else {
    both<col::Scenario>(f, oldContent, newContent, describeScenario,
                        [&](const col::Scenario& o, const col::Scenario& n) {
                          // 14 is the length of ".scenario.yaml". This suffix test minds letter
                          // case, unlike the one that chose the kind, so Login.Scenario.yaml stays
                          // whole.
                          std::string fb = last.ends_with(".scenario.yaml")
                                               ? last.substr(0, last.size() - 14)
                                               : last;
                          return pick(n.Name, o.Name, fb);
                        });
  }
  return f;
}

}  // namespace corvane::semdiff
