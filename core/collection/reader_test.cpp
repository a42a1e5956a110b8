/*
 * Loads a stored corpus and small trees written into temporary folders, then compares names, order
 * and problems with what the reader should give. Most tests follow one path: write files, call
 * Load, list the relative paths or messages, and compare whole lists, so an extra, missing or
 * misplaced entry shows up. One test saves the loaded corpus and reads it back. The later tests
 * cover links, named pipes, malformed text and rereading the environments alone. The trees include
 * names that differ only in case, links and pipes, so they need a file system that offers all
 * three.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "core/collection/collection.h"
#include "testing/tempdir.h"

namespace corvane::collection {
namespace {

namespace fs = std::filesystem;

const std::string kCorpus = std::string(CORVANE_COLLECTION_TESTDATA) + "/corpus";

// A failed load is recorded without stopping the test, which goes on with an empty Collection.
// Callers therefore assert sizes and pointers before they index or follow them.
Collection MustLoad(const std::string& dir) {
  auto c = Load(dir);
  EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().message());
  return c ? *c : Collection{};
}

std::vector<std::string> Names(const std::vector<RequestPtr>& rs) {
  std::vector<std::string> out;
  for (const auto& r : rs) out.push_back(r->Name);
  return out;
}

TEST(Load, Corpus) {
  Collection c = MustLoad(kCorpus);
  EXPECT_EQ(c.Path, kCorpus);
  EXPECT_EQ(c.Name, "Корпус");
  EXPECT_EQ(c.Version, 1);
  ASSERT_TRUE(c.Auth && c.Style);
  EXPECT_EQ(c.Auth->Bearer->Token, "{{token}}");
  ASSERT_TRUE(c.Root);
  EXPECT_EQ(c.Root->Name, "Корпус");
  EXPECT_EQ(c.Root->RelPath, "");

  // flows holds only scenarios and stays out of the tree; seq 1 (users) comes first, the rest
  // by name in byte order (the Cyrillic name of damaged/ last).
  std::vector<std::string> folders;
  for (const auto& f : c.Root->Folders) folders.push_back(f->RelPath);
  EXPECT_EQ(folders, (std::vector<std::string>{"users", "auth", "bodies", "graphql", "grpc", "streams",
                                                "tricky", "damaged"}));
  EXPECT_TRUE(c.Root->Requests.empty());  // openapi.yaml is an API description

  FolderPtr users = c.FindFolder("users");
  ASSERT_TRUE(users);
  EXPECT_EQ(users->Name, "Пользователи");
  EXPECT_EQ(Names(users->Requests), (std::vector<std::string>{"Create user", "Get user"}));
  ASSERT_EQ(users->Folders.size(), 1u);
  EXPECT_EQ(users->Folders[0]->Name, "admin");  // no folder.yaml: the folder's own name

  auto [get, chain] = c.FindRequest("users/get-user.yaml");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->Examples.size(), 2u);
  // The length is given because the first byte is NUL, and a plain C string would end there.
  EXPECT_EQ(get->Examples[1].BodyBytes(), std::string("\x00\x01\x02", 3));
  ASSERT_EQ(chain.size(), 2u);

  auto anchored = c.FindRequest("tricky/anchors.yaml").Request;
  ASSERT_TRUE(anchored);
  ASSERT_EQ(anchored->Headers.size(), 2u);
  EXPECT_EQ(anchored->Headers[1].Name, "Accept-Language");
  EXPECT_EQ(anchored->Params[0].Value, "application/json");
  auto legacy = c.FindRequest("tricky/legacy-flags.yaml").Request;
  ASSERT_TRUE(legacy);
  EXPECT_TRUE(legacy->Headers[0].Disabled);
  EXPECT_FALSE(legacy->Headers[1].Disabled);
  EXPECT_TRUE(legacy->Headers[2].Disabled);
  auto tricky = c.FindRequest("tricky/scalars.yaml").Request;
  ASSERT_TRUE(tricky);
  // Values that look like a number, a time, a date or a boolean must arrive as the text written in
  // the file.
  EXPECT_EQ(tricky->Headers[1].Value, "0x1F");
  EXPECT_EQ(tricky->Headers[2].Value, "1:20");
  EXPECT_EQ(tricky->Headers[3].Value, "2024-01-31");
  EXPECT_EQ(tricky->Headers[7].Value, "true");
  // A prefix set to the empty string and a prefix left out are different things, so the two files
  // must load differently.
  EXPECT_EQ(c.FindRequest("auth/jwt.yaml").Request->Auth->JWT->HeaderPrefix, std::optional<std::string>(""));
  EXPECT_EQ(c.FindRequest("auth/jwt-default.yaml").Request->Auth->JWT->HeaderPrefix, std::nullopt);
  // Spaces at the start and the blank line at the end belong to the body and must not be trimmed.
  EXPECT_EQ(c.FindRequest("bodies/text.yaml").Request->Body->Text,
            "  leading spaces\nand a trailing blank line\n\n");

  // Damaged files: problems in the order met, invalid placeholders, folders kept.
  FolderPtr damaged = c.FindFolder("damaged");
  ASSERT_TRUE(damaged);
  EXPECT_EQ(damaged->Name, "Повреждённые");
  for (const auto& r : damaged->Requests) {
    EXPECT_EQ(r->Type, "invalid");
    // A placeholder takes the full file name, extension included, since the name in a damaged file
    // cannot be relied on.
    EXPECT_EQ(r->Name, fs::path(r->RelPath).filename().string());
  }
  std::vector<std::string> problems;
  for (const Problem& p : c.Problems) problems.push_back(p.RelPath);
  // Listing order, not display order: damaged comes before flows here although it is the last
  // folder above. Within damaged its own folder.yaml comes first, and environments close the list.
  EXPECT_EQ(problems, (std::vector<std::string>{"damaged/folder.yaml", "damaged/bad-indent.yaml",
                                                 "damaged/duplicate.yaml", "damaged/type-error.yaml",
                                                 "flows/broken.scenario.yaml", "environments/broken.yaml"}));
  // The message starts with the path as given to Load, followed by the parser's own text.
  EXPECT_EQ(c.Problems[2].Error, kCorpus + "/damaged/duplicate.yaml: yaml: line 3: mapping key \"url\" already "
                                           "defined at line 2");

  // Scenarios sorted by lower-cased name; the default name keeps an odd-case file name whole.
  ASSERT_EQ(c.Scenarios.size(), 2u);
  EXPECT_EQ(c.Scenarios[0].Name, "Empty.Scenario.YAML");
  EXPECT_EQ(c.Scenarios[1].Name, "Login flow");
  EXPECT_EQ(c.Scenarios[1].RelPath, "flows/login.scenario.yaml");
  EXPECT_EQ(c.Scenarios[1].Steps[0].Expect->Body[1].Op, "equals");

  // Environments in listing order; dot names load inside environments/.
  std::vector<std::string> envs;
  for (const auto& e : c.Environments) envs.push_back(e.FileName + "=" + e.Name);
  // The dot sorts before letters, so .hidden.yaml leads. prod.yml has no name of its own and takes
  // the file's, without the extension.
  EXPECT_EQ(envs, (std::vector<std::string>{".hidden.yaml=.hidden", "dev.yaml=Development", "prod.yml=prod"}));
}

// Every file saved again reads back as the same record, and a second save gives the same bytes.
TEST(Load, CorpusSurvivesResave) {
  Collection c = MustLoad(kCorpus);
  testing::TempDir tmp;
  std::string dir = tmp.str();
  Collection root = c;
  ASSERT_TRUE(SaveRoot(dir, root).has_value());
  for (const RequestPtr& r : c.AllRequests()) {
    // A placeholder holds nothing of the damaged file worth saving, so it is left out here and in
    // the comparison below.
    if (r->Type != "invalid") {
      ASSERT_TRUE(SaveRequest(dir, *r).has_value()) << r->RelPath;
    }
  }
  // A std::function, so that the lambda can call itself for sub-folders. An ASSERT inside returns
  // from that one call and does not end the test.
  std::function<void(const FolderPtr&)> folders = [&](const FolderPtr& f) {
    // The root has an empty path and was already written by SaveRoot.
    if (!f->RelPath.empty()) {
      ASSERT_TRUE(SaveFolder(dir, f->RelPath, *f).has_value());
    }
    for (const auto& sub : f->Folders) folders(sub);
  };
  folders(c.Root);
  for (const Scenario& s : c.Scenarios) ASSERT_TRUE(SaveScenario(dir, s).has_value());
  for (const Environment& e : c.Environments) {
    ASSERT_TRUE(SaveEnvironment(dir, e.FileName, e.Name, e.Color, e.Variables).has_value());
  }

  Collection again = MustLoad(dir);
  for (const RequestPtr& r : c.AllRequests()) {
    if (r->Type == "invalid") continue;
    auto back = again.FindRequest(r->RelPath).Request;
    ASSERT_TRUE(back) << r->RelPath;
    EXPECT_EQ(*back, *r) << r->RelPath;
    // Read before the second save overwrites the file; otherwise the file would be compared with
    // itself.
    std::string bytes = tmp.Read(r->RelPath);
    ASSERT_TRUE(SaveRequest(dir, *back).has_value());
    EXPECT_EQ(tmp.Read(r->RelPath), bytes) << r->RelPath;
  }
  EXPECT_EQ(Marshal(again).value(), Marshal(c).value());
  ASSERT_EQ(again.Scenarios.size(), c.Scenarios.size());
  for (size_t i = 0; i < c.Scenarios.size(); ++i) EXPECT_EQ(again.Scenarios[i], c.Scenarios[i]);
  ASSERT_EQ(again.Environments.size(), c.Environments.size());
  for (size_t i = 0; i < c.Environments.size(); ++i) {
    // The expected record is a copy with the values of secret variables cleared, since these do
    // not come back from a saved environment.
    Environment want = c.Environments[i];
    for (Variable& v : want.Variables) {
      if (v.Secret) v.Value.clear();
    }
    EXPECT_EQ(again.Environments[i], want);
  }
  EXPECT_EQ(Marshal(*again.FindFolder("users")).value(), Marshal(*c.FindFolder("users")).value());
}

TEST(Load, FolderRules) {
  testing::TempDir tmp;
  tmp.Write("corvane.yaml", "name: t\n");
  // No YAML inside, so the folder is dropped, as is bare below, which has nothing in it at all.
  tmp.Write("empty/readme.txt", "x");
  // A folder file on its own is enough to keep a folder.
  tmp.Write("only-folder-file/folder.yaml", "seq: 3\n");
  // nested has no file of its own and is kept because deeper is.
  tmp.Write("nested/deeper/r.yaml", "name: deep\n");
  // Differs from the root file only in case. Where case is ignored, this write would replace
  // corvane.yaml and the test would fail.
  tmp.Write("Corvane.yaml", "name: upper root\n");
  tmp.Write("Folder.yaml", "name: upper folder\n");
  // The name is reserved at the root only, so here it is a plain request.
  tmp.Write("sub/corvane.yaml", "name: nested root\n");
  tmp.Write("folder.yaml", "name: root folder file is never read\n");
  tmp.Write("x.YML", "name: yml\n");
  tmp.Write("x.yaml.bak", "name: bak\n");
  tmp.Write(".hidden.yaml", "name: hidden\n");
  tmp.Write(".git/config.yaml", "name: git\n");
  tmp.Write("a.scenario.yaml", "steps: []\n");
  tmp.Write("sub/environments/e.yaml", "name: ordinary folder\n");
  // The comment line pushes the openapi key past the 65536 bytes that are searched, so the file
  // loads as a request named late.
  tmp.Write("late-openapi.yaml", "name: late\n# " + std::string(70000, 'x') + "\nopenapi: 3.0.0\n");
  // Quotes around the key and a space before the colon must still be recognised as an API
  // description.
  tmp.Write("swagger.yaml", "\"swagger\" : \"2.0\"\n");
  fs::create_directories(tmp.path() / "bare");
  tmp.Write("order/d.yaml", "name: d\nseq: 2\n");
  tmp.Write("order/c.yaml", "name: c\n");
  tmp.Write("order/b.yaml", "name: b\nseq: 1\n");
  tmp.Write("order/a.yaml", "name: a\n");
  tmp.Write("order/n.yaml", "name: n\nseq: -1\n");

  Collection c = MustLoad(tmp.str());
  std::vector<std::string> folders;
  for (const auto& f : c.Root->Folders) folders.push_back(f->RelPath);
  // only-folder-file leads because of its seq 3; the others have none and follow by name.
  EXPECT_EQ(folders, (std::vector<std::string>{"only-folder-file", "nested", "order", "sub"}));
  EXPECT_EQ(Names(c.Root->Requests), (std::vector<std::string>{"late", "upper folder", "upper root", "yml"}));
  EXPECT_EQ(Names(c.FindFolder("sub")->Requests), (std::vector<std::string>{"nested root"}));
  EXPECT_TRUE(c.FindFolder("sub/environments"));
  // By seq first: n with -1, b with 1, d with 2. Then a and c, which have none, by name.
  EXPECT_EQ(Names(c.FindFolder("order")->Requests), (std::vector<std::string>{"n", "b", "d", "a", "c"}));
  EXPECT_EQ(c.Scenarios.size(), 1u);
  EXPECT_EQ(c.Scenarios[0].Name, "a");
  EXPECT_TRUE(c.Environments.empty());
  // Files and folders that are passed over must leave no problem behind.
  EXPECT_TRUE(c.Problems.empty());
  EXPECT_EQ(c.FindRequest("x.YML").Request->Type, "http");
}

// Large trees are decoded on several threads; the result must not depend on it.
TEST(Load, LargeTreeKeepsListingOrder) {
  testing::TempDir tmp;
  tmp.Write("corvane.yaml", "name: big\n");
  std::vector<std::string> damaged;
  // 20 folders of 15 requests plus 4 damaged folder files make 304 jobs. At one thread per 64 jobs
  // that allows up to 4 threads, given enough processors.
  for (int f = 0; f < 20; ++f) {
    char folder[16];
    // Two digits, so that byte order matches counting order: f02 comes before f10.
    std::snprintf(folder, sizeof folder, "f%02d", f);
    // The bracket is never closed, so the file fails to parse. This hits f00, f05, f10 and f15.
    if (f % 5 == 0) tmp.Write(std::string(folder) + "/folder.yaml", "seq: [\n");
    // Added before the folder's requests, because the reader reports a folder file ahead of what
    // the folder holds.
    if (f % 5 == 0) damaged.push_back(std::string(folder) + "/folder.yaml");
    for (int i = 0; i < 15; ++i) {
      char file[32];
      std::snprintf(file, sizeof file, "%s/r%02d.yaml", folder, i);
      // Every seventh request is broken, counted across all folders: 43 of the 300, at a different
      // place in each neighbouring folder.
      bool bad = (f * 15 + i) % 7 == 0;
      // seq runs against the file names: r00 gets 15 and r14 gets 1. Siblings left in listing
      // order would fail the check on seq below.
      tmp.Write(file, bad ? "name: [\n" : "name: r" + std::to_string(i) + "\nseq: " + std::to_string(15 - i) + "\n");
      if (bad) damaged.push_back(file);
    }
  }
  Collection c = MustLoad(tmp.str());
  std::vector<std::string> problems;
  for (const Problem& p : c.Problems) problems.push_back(p.RelPath);
  EXPECT_EQ(problems, damaged);
  ASSERT_EQ(c.Root->Folders.size(), 20u);
  // Damaged requests count too, as they stay in the tree as placeholders.
  EXPECT_EQ(c.AllRequests().size(), 300u);
  for (const FolderPtr& f : c.Root->Folders) {
    // Valid requests by ascending seq, invalid ones (seq 0) last.
    int64_t last = 0;
    bool invalidSeen = false;
    for (const RequestPtr& r : f->Requests) {
      if (r->Type == "invalid") {
        invalidSeen = true;
        continue;
      }
      EXPECT_FALSE(invalidSeen) << r->RelPath;
      EXPECT_GT(r->Seq, last) << r->RelPath;
      last = r->Seq;
    }
  }
}

TEST(Load, Failures) {
  testing::TempDir tmp;
  EXPECT_FALSE(Load(tmp.str()).has_value());  // no root file

  tmp.Write("corvane.yaml", "version: 2\nname: future\n");
  auto future = Load(tmp.str());
  ASSERT_FALSE(future.has_value());
  // Only the version number is looked for, so the wording around it may change.
  EXPECT_NE(future.error().message().find("v2"), std::string::npos) << future.error().message();

  // A damaged root file is a problem, not a failure; the name falls back to the folder's.
  tmp.Write("corvane.yaml", "name: [\n");
  // The unclosed bracket replaces the version 2 file, so the version check has nothing to object
  // to this time.
  Collection c = MustLoad(tmp.str());
  ASSERT_EQ(c.Problems.size(), 1u);
  EXPECT_EQ(c.Problems[0].RelPath, "corvane.yaml");
  EXPECT_EQ(c.Name, tmp.path().filename().string());
}

TEST(Load, LinksLeavingTheCollectionAreRefused) {
  testing::TempDir outside;
  outside.Write("secret.yaml", "name: stolen\nurl: /secret\n");
  outside.Write("envs/e.yaml", "name: stolen env\n");
  testing::TempDir tmp;
  tmp.Write("corvane.yaml", "name: t\n");
  tmp.Write("inner/real.yaml", "name: real\n");
  fs::create_symlink(outside.path() / "secret.yaml", tmp.path() / "leak.yaml");
  // An absolute link whose target lies inside the collection: what counts is where it leads, not
  // how it is written.
  fs::create_symlink(tmp.path() / "inner" / "real.yaml", tmp.path() / "alias.yaml");
  // Not followed, and its name is not a YAML one, so it is passed over without a problem.
  fs::create_symlink(outside.path(), tmp.path() / "linked-dir");
  fs::create_symlink(outside.path() / "envs", tmp.path() / "environments");

  Collection c = MustLoad(tmp.str());
  auto leak = c.FindRequest("leak.yaml").Request;
  // The refused link still shows up in the tree, as a placeholder without the name or url of the
  // outside file.
  ASSERT_TRUE(leak);
  EXPECT_EQ(leak->Type, "invalid");
  EXPECT_EQ(c.FindRequest("alias.yaml").Request->Name, "real");  // a link that stays inside
  EXPECT_FALSE(c.FindFolder("linked-dir"));
  EXPECT_TRUE(c.Environments.empty());
  std::vector<std::string> problems;
  for (const Problem& p : c.Problems) problems.push_back(p.RelPath + ": " + p.Error);
  // Neither alias.yaml nor linked-dir is listed. The environments link is reported once, for the
  // folder as a whole.
  EXPECT_EQ(problems, (std::vector<std::string>{"leak.yaml: путь \"leak.yaml\" ведёт за пределы коллекции",
                                                 "environments/: путь \"environments\" ведёт за пределы коллекции"}));
}

// Loads dir on another thread; a load still blocked after 20 seconds fails the test, and its
// pipes are then opened for writing until it lets go.
base::Result<Collection> LoadOrFail(const testing::TempDir& tmp, const std::vector<std::string>& pipes) {
  std::promise<base::Result<Collection>> promise;
  auto loaded = promise.get_future();
  // The thread is detached and uses promise by reference, so this function must not return before
  // loaded is ready. The path is copied into the lambda.
  std::thread([&promise, dir = tmp.str()] { promise.set_value(Load(dir)); }).detach();
  if (loaded.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    while (loaded.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      // Opening the writing end releases a reader stuck in open, and closing it gives that reader
      // an end of file. With O_NONBLOCK the open fails at once when nobody is reading, instead of
      // blocking this thread as well. The loop repeats because the load may move on to the next
      // pipe.
      for (const auto& p : pipes) ::close(::open((tmp.path() / p).c_str(), O_WRONLY | O_NONBLOCK));
    }
    ADD_FAILURE() << "Load blocked on a named pipe";
  }
  return loaded.get();
}

TEST(Load, WhatIsNotARegularFileIsAProblem) {
  testing::TempDir tmp;
  tmp.Write("corvane.yaml", "name: t\n");
  tmp.Write("ok.yaml", "name: ok\n");
  tmp.Write("sub/r.yaml", "name: r\n");
  tmp.Write("environments/dev.yaml", "name: dev\n");
  // One pipe for each kind of file the reader decodes below the root: request, folder file,
  // scenario and environment.
  const std::vector<std::string> pipes = {"pipe.yaml", "sub/folder.yaml", "x.scenario.yaml", "environments/e.yaml"};
  for (const auto& p : pipes) ASSERT_EQ(::mkfifo((tmp.path() / p).c_str(), 0600), 0) << p;
  // This link stays inside the collection, so it is the check on its target that must refuse it.
  fs::create_symlink(tmp.path() / "pipe.yaml", tmp.path() / "link.yaml");
  fs::create_directory(tmp.path() / "dir-target");
  fs::create_symlink(tmp.path() / "dir-target", tmp.path() / "dir.yaml");
  // The one link here that must load: its target is a regular file inside the collection.
  fs::create_symlink(tmp.path() / "sub" / "r.yaml", tmp.path() / "to-file.yaml");

  auto c = LoadOrFail(tmp, pipes);
  ASSERT_TRUE(c.has_value()) << c.error().message();
  std::vector<std::string> problems;
  for (const Problem& p : c->Problems) problems.push_back(p.RelPath + ": " + p.Error);
  // Byte order within the tree, with sub between pipe.yaml and x.scenario.yaml, and the
  // environments last. The messages have no path in front because the files are refused before any
  // text is decoded.
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "dir.yaml: путь \"dir.yaml\" не является обычным файлом",
                          "link.yaml: путь \"link.yaml\" не является обычным файлом",
                          "pipe.yaml: путь \"pipe.yaml\" не является обычным файлом",
                          "sub/folder.yaml: путь \"sub/folder.yaml\" не является обычным файлом",
                          "x.scenario.yaml: путь \"x.scenario.yaml\" не является обычным файлом",
                          "environments/e.yaml: путь \"environments/e.yaml\" не является обычным файлом"}));
  EXPECT_EQ(c->FindRequest("ok.yaml").Request->Name, "ok");
  EXPECT_EQ(c->FindRequest("pipe.yaml").Request->Type, "invalid");
  EXPECT_EQ(c->FindRequest("sub/r.yaml").Request->Name, "r");
  EXPECT_EQ(c->FindRequest("to-file.yaml").Request->Name, "r");
  ASSERT_EQ(c->Environments.size(), 1u);
  EXPECT_EQ(c->Environments[0].Name, "dev");

  // A root file that is a pipe is a problem too; the rest of the collection loads.
  testing::TempDir root;
  root.Write("r.yaml", "name: r\n");
  // Load looks at the root file with stat, which does not open it, so the pipe is recognised
  // before anything could block.
  ASSERT_EQ(::mkfifo((root.path() / "corvane.yaml").c_str(), 0600), 0);
  auto rc = LoadOrFail(root, {"corvane.yaml"});
  ASSERT_TRUE(rc.has_value()) << rc.error().message();
  ASSERT_EQ(rc->Problems.size(), 1u);
  EXPECT_EQ(rc->Problems[0].Error, "путь \"corvane.yaml\" не является обычным файлом");
  EXPECT_EQ(rc->FindRequest("r.yaml").Request->Name, "r");
}

TEST(Load, HostileFilesAreProblems) {
  // Each of these once crashed or hung the reader; now each is a problem of its own file.
  struct Case {
    // error is the message without the path, which is put in front when comparing.
    std::string file, text, error;
  } cases[] = {
      {"deep.yaml", std::string(300000, '['), "yaml: line 1: nesting deeper than 1000 levels"},
      {"deep-map.yaml", "name: x\nbody: " + std::string(300000, '{'), "yaml: line 2: nesting deeper than 1000 levels"},
      {"directive.yaml", "%\xff", "yaml: line 1: invalid UTF-8"},
      {"late.yaml", "name: x\nurl: /y\n%\xff\n", "yaml: line 3: invalid UTF-8"},
  };
  testing::TempDir tmp;
  tmp.Write("corvane.yaml", "name: t\n%\xff\n");
  for (const auto& c : cases) tmp.Write(c.file, c.text);
  Collection col = MustLoad(tmp.str());
  // One problem for each case and one for the root file, which is damaged as well.
  ASSERT_EQ(col.Problems.size(), std::size(cases) + 1);
  // The root file is decoded before the tree is walked, so its problem is the first.
  EXPECT_EQ(col.Problems[0].Error, (tmp.path() / "corvane.yaml").string() + ": yaml: line 2: invalid UTF-8");
  for (const auto& c : cases) {
    // Looked up by path because problems come in byte order, not in the order of the table:
    // deep-map.yaml precedes deep.yaml, as a hyphen sorts before a dot.
    auto it = std::find_if(col.Problems.begin(), col.Problems.end(), [&](const Problem& p) { return p.RelPath == c.file; });
    ASSERT_NE(it, col.Problems.end()) << c.file;
    EXPECT_EQ(it->Error, (tmp.path() / c.file).string() + ": " + c.error);
    EXPECT_EQ(col.FindRequest(c.file).Request->Type, "invalid");
  }
}

// A file where the environments folder belongs (or a link to one) loads the collection with a
// problem saying so; reading the environments again keeps exactly that one problem.
TEST(Load, EnvironmentsThatIsNoFolderIsAProblem) {
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "link" : "file");
    testing::TempDir tmp;
    tmp.Write("corvane.yaml", "name: t\n");
    tmp.Write("r.yaml", "name: r\n");
    if (link) {
      // The .txt name keeps the target from being loaded as a request. It lies inside the
      // collection, so the link passes that check and is refused for not being a folder.
      tmp.Write("dev.txt", "name: dev\n");
      fs::create_symlink(tmp.path() / "dev.txt", tmp.path() / "environments");
    } else {
      tmp.Write("environments", "name: dev\n");
    }
    Collection c = MustLoad(tmp.str());
    EXPECT_EQ(c.FindRequest("r.yaml").Request->Name, "r");
    EXPECT_TRUE(c.Environments.empty());
    const std::vector<Problem> want = {{"environments/", "путь \"environments\" не является папкой"}};
    EXPECT_EQ(c.Problems, want);
    // The old problem is dropped and found again, so the list must be the same, neither empty nor
    // doubled.
    auto again = c.WithEnvironments(tmp.str());
    ASSERT_TRUE(again.has_value()) << again.error().message();
    EXPECT_EQ(again->Problems, want);
  }
}

TEST(Load, WithEnvironmentsRereadsOnlyEnvironments) {
  testing::TempDir tmp;
  tmp.Write("corvane.yaml", "name: t\n");
  tmp.Write("r.yaml", "name: [\n");
  tmp.Write("environments/a.yaml", "name: [\n");
  Collection c = MustLoad(tmp.str());
  // One for the request and one for the environment; only the second should go away below.
  ASSERT_EQ(c.Problems.size(), 2u);
  tmp.Write("environments/a.yaml", "name: A\n");
  tmp.Write("environments/b.yaml", "name: B\n");
  auto fresh = c.WithEnvironments(tmp.str());
  ASSERT_TRUE(fresh.has_value());
  EXPECT_EQ(fresh->Environments.size(), 2u);
  ASSERT_EQ(fresh->Problems.size(), 1u);
  // The problem with the request is carried over from the first load, since its file is not read
  // again.
  EXPECT_EQ(fresh->Problems[0].RelPath, "r.yaml");
  // Compares pointers: both collections refer to the same root folder.
  EXPECT_EQ(fresh->Root, c.Root);  // the tree is shared
  // The reading fills a copy, so the collection it was called on keeps its empty list.
  EXPECT_TRUE(c.Environments.empty());
  EXPECT_TRUE(IsScenarioFile("x.Scenario.Yaml"));
  // Without a dot before scenario the name is one character short of the suffix.
  EXPECT_FALSE(IsScenarioFile("scenario.yaml"));
}

}  // namespace
}  // namespace corvane::collection
