// The real program (its test build) under Xvfb, used as a person uses it: the page script
// clicks the tree, edits the address, sends with Ctrl+Enter to a loopback server, waits for the
// response, saves with Ctrl+S, copies the request as cURL with a real press, then commits and
// pushes from the Git panel to a bare remote.
// Every step waits for what the person would see, never for a fixed time.

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "core/base/fsutil.h"
#include "core/base/text.h"
#include "desktop/window_testutil.h"
#include "testing/gitkit.h"
#include "testing/server.h"
#include "testing/tempdir.h"

namespace corvane::desktop {
namespace {

// The script runs inside the page and reports through corvaneTest: log prints one object per step,
// which the test looks up by its step name. Each wait goes through until, which polls every 25 ms
// and throws after 30 s; the throw ends in the catch, which logs a "fail" step with the page's
// errors and visible text. quit is posted with 0 on both paths, so a broken journey shows in the
// printed steps and not in the exit status. Button labels are matched in Russian, so the interface
// must come up in that language.
const char* kJourney = R"JS((async () => {
  const T = (o) => window.webkit.messageHandlers.corvaneTest.postMessage(JSON.stringify(o));
  const log = (o) => T({ print: JSON.stringify(o) });
  const errors = [];
  window.addEventListener('error', (e) => errors.push(String(e.message)));
  window.addEventListener('unhandledrejection', (e) => errors.push(String(e.reason)));
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const $ = (s) => document.querySelector(s);
  async function until(what, f) {
    for (const end = Date.now() + 30000; Date.now() < end; await sleep(25)) {
      const v = f();
      if (v) return v;
    }
    throw new Error('no ' + what);
  }
  // Synthetic presses do not move focus, so focus what a real press would.
  function press(el) {
    const r = el.getBoundingClientRect();
    const at = { bubbles: true, cancelable: true, clientX: r.x + r.width / 2, clientY: r.y + r.height / 2, button: 0 };
    el.dispatchEvent(new PointerEvent('pointerdown', { ...at, pointerId: 1, isPrimary: true }));
    el.dispatchEvent(new MouseEvent('mousedown', at));
    (el.closest('input,textarea,select,button,[tabindex]') || el).focus();
    el.dispatchEvent(new PointerEvent('pointerup', { ...at, pointerId: 1, isPrimary: true }));
    el.dispatchEvent(new MouseEvent('mouseup', at));
    el.dispatchEvent(new MouseEvent('click', at));
  }
  function type(el, value) {
    el.focus();
    const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  }
  function chord(code, key) {
    const el = document.activeElement || document.body;
    el.dispatchEvent(new KeyboardEvent('keydown', { code, key, ctrlKey: true, bubbles: true, cancelable: true }));
  }
  const button = (root, text) => [...root.querySelectorAll('button')].find((b) => b.innerText.trim() === text && !b.disabled);
  try {
    const row = await until('tree row', () => $('.tree-row[data-key="ping.yaml"]'));
    log({ step: 'open', title: document.title });

    press(row);
    const address = await until('address field', () => $('#request-address'));
    type(address, address.value + '?from=window');
    await until('dirty title', () => document.title.startsWith('●'));
    chord('Enter', 'Enter');
    const status = await until('response', () => $('[data-status="200"]'));
    log({ step: 'send', shown: status.textContent.trim() });

    chord('KeyS', 's');
    await until('saved title', () => !document.title.startsWith('●'));
    log({ step: 'save', title: document.title });

    // A copy that needs the program's answer first, pressed for real: the clipboard gets it.
    const copy = [...document.querySelectorAll('button')].find((b) => b.title.startsWith('Копировать как cURL'));
    const box = copy.getBoundingClientRect();
    await T({ press: { x: box.x + box.width / 2, y: box.y + box.height / 2 } });
    const copied = await until('copy toast', () => [...document.querySelectorAll('.toast')].map((t) => t.innerText.trim()).find(Boolean));
    log({ step: 'copy', toast: copied, clipboard: await T({ clipboard: true }) });
    for (const close of document.querySelectorAll('.toast button')) close.click();
    await until('no toast', () => !document.querySelector('.toast'));

    press([...document.querySelectorAll('[role="tab"]')].find((t) => t.innerText.trim().startsWith('Git')));
    await until('changed file', () => [...document.querySelectorAll('.git-file')].some((f) => f.innerText.includes('ping.yaml')));
    const message = await until('message box', () => $('#commit-message'));
    type(message, 'Ping from the window');
    press(await until('commit and push', () => button(document, 'И отправить')));
    const toast = await until('toast', () => [...document.querySelectorAll('.toast')].map((t) => t.innerText.trim()).find(Boolean));
    await until('clean tree', () => !document.querySelector('.git-file'));
    log({ step: 'commit', toast, errors });
  } catch (e) {
    log({ step: 'fail', err: String(e), errors, text: document.body.innerText.slice(0, 2000) });
  }
  T({ quit: 0 });
})();
)JS";

// Everything is prepared first, then the program runs once from start to exit, and only then are
// the printed steps, the server's requests, the saved file and both repositories checked.
TEST(WindowJourney, EditSendSaveAndCommitInTheRealWindow) {
  testing::TempDir home;
  // Echoes the query in the body, so "?from=window" is answered with {"pong":"from=window"}.
  testing::TestServer api([](const testing::Request& r) {
    return testing::Response{.headers = {{"Content-Type", "application/json"}}, .body = R"({"pong":")" + r.query + "\"}"};
  });
  testing::GitKit git;
  git.Write(git.Ours(), "corvane.yaml", "version: 1\nname: Shop\n");
  // The server must already be up here, because its address goes into the file. The address starts
  // without a query; the page adds it.
  git.Write(git.Ours(), "ping.yaml", "type: http\nname: Ping\nmethod: GET\nurl: " + api.URL("/ping") + "\n");
  // Committing and pushing before the start leaves a clean tree, so the file saved by the journey
  // is the only change the Git panel has to list. The script's "clean tree" wait depends on that.
  testing::MustSh(git.Ours(), "git add -A && git commit -qm collection && git push -q origin master");
  // Kept outside the repository: an extra file there would count as a change and break the clean
  // status expected at the end.
  auto script = home.Write("journey.js", kJourney);

  auto started = std::chrono::steady_clock::now();
  // The settings folder lies in the fresh temporary home, so no earlier settings take part. The
  // collection is opened by the folder argument.
  testing::Ran ran = RunTestBuild({"XDG_CONFIG_HOME=" + home.str() + "/.config", "CORVANE_TEST_SCRIPT=" + script.string()},
                                  {git.Ours()}, home.str(), home.str());
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  // The time is only printed, never checked. The cast is needed because %lld takes a long long,
  // while the type of count() is up to the library.
  std::printf("real-window journey: %lld ms\n", static_cast<long long>(took.count()));
  // Checked before the output is parsed, since a run that was cut short would lack steps and fail
  // in misleading ways.
  ASSERT_FALSE(ran.timedOut) << ran.out << ran.err;
  EXPECT_EQ(ran.status, 0) << ran.err;

  auto [steps, opened, rest] = ParsePrinted(ran.out);
  // Stops here so that the page's own error is shown, instead of a row of mismatches for steps
  // that were never printed.
  ASSERT_FALSE(steps.count("fail")) << steps["fail"].dump(2);
  EXPECT_EQ(steps["open"]["title"], "Shop — Corvane");

  // The edited address went out, the response was shown, and the save wrote the parameter.
  EXPECT_EQ(steps["send"]["shown"], "200 OK");
  // Exactly one request: neither typing the address nor copying as cURL sent another. It is an
  // ASSERT because the next line indexes the first element.
  ASSERT_EQ(api.Requests().size(), 1u);
  EXPECT_EQ(api.Requests()[0].query, "from=window");
  // The leading "●" of the edited state is gone, so the title equals the one at opening.
  EXPECT_EQ(steps["save"]["title"], "Shop — Corvane");
  auto saved = base::ReadFile(git.Ours() + "/ping.yaml");
  ASSERT_TRUE(saved.has_value());
  // The query typed into the address is stored as a list entry, name "from" and value "window".
  // The line break and the four spaces are part of the match, so a change in the file's layout
  // fails here too.
  EXPECT_NE(saved->find("name: from\n    value: window"), std::string::npos) << *saved;

  EXPECT_EQ(steps["copy"]["toast"], "cURL скопирован");
  // The clipboard is read through the test handler after the toast appeared. The command carries
  // the edited address, quoted as a whole.
  EXPECT_EQ(steps["copy"]["clipboard"], "curl '" + api.URL("/ping") + "?from=window'");

  // The commit holds the save and reached the remote.
  EXPECT_EQ(steps["commit"]["toast"], "Закоммичено и отправлено");
  // Page errors and unhandled rejections gathered from the start of the script up to this last
  // step; an empty list is required, not a missing one.
  EXPECT_EQ(steps["commit"]["errors"], nlohmann::json::array());
  EXPECT_EQ(testing::MustSh(git.Ours(), "git log -1 --format=%s"), "Ping from the window\n");
  // Naming master makes the check independent of the branch the bare repository's HEAD points to.
  EXPECT_EQ(testing::MustSh(git.Remote(), "git log -1 --format=%s master"), "Ping from the window\n");
  // Porcelain output has a line for each changed or untracked file, so empty text means the commit
  // took everything.
  EXPECT_EQ(testing::MustSh(git.Ours(), "git status --porcelain"), "");
}

}  // namespace
}  // namespace corvane::desktop
