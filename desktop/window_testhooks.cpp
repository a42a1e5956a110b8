// The test build's hooks (corvane_testhook, never the shipped program): a second message
// channel "corvaneTest" that any page may use to print a line, read the window title, save a
// screenshot, load an outside address once, press the pointer for real at a point of the view,
// read the clipboard, close the window as its close button does (the
// close hook's answer is printed), end the page's process and then close, report a file drop or
// quit with a status; the script named
// by CORVANE_TEST_SCRIPT, evaluated in the built-in page once it has loaded; the step folder of
// CORVANE_TEST_REPL (below); and a system
// browser that only prints the address it was handed ("open-url <address>").

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "core/base/atomicfile.h"
#include "core/base/fsutil.h"
#include "core/base/json.h"
#include "desktop/window_impl.h"

namespace corvane::desktop {
namespace {

std::string script;

void say(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void answer(WebKitScriptMessageReply* reply, JSCContext* js, const std::string& text) {
  JSCValue* v = jsc_value_new_string(js, text.c_str());
  webkit_script_message_reply_return_value(reply, v);
  g_object_unref(v);
}

struct snapshotJob {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  std::string path;
};

void snapshotDone(GObject* view, GAsyncResult* res, gpointer data) {
  std::unique_ptr<snapshotJob> job(static_cast<snapshotJob*>(data));
  GError* err = nullptr;
  cairo_surface_t* s = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), res, &err);
  std::string result = "saved";
  if (!s) {
    result = err ? err->message : "no snapshot";
  } else if (cairo_surface_write_to_png(s, job->path.c_str()) != CAIRO_STATUS_SUCCESS) {
    result = "cannot write " + job->path;
  }
  if (s) cairo_surface_destroy(s);
  if (err) g_error_free(err);
  answer(job->reply, job->js, result);
  webkit_script_message_reply_unref(job->reply);
  g_object_unref(job->js);
}

void pressAt(GtkWidget* view, double x, double y) {
  GdkWindow* win = gtk_widget_get_window(view);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(view)));
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* e = gdk_event_new(type);
    e->button.window = GDK_WINDOW(g_object_ref(win));
    e->button.send_event = TRUE;
    e->button.time = GDK_CURRENT_TIME;
    e->button.x = x;
    e->button.y = y;
    e->button.button = 1;
    gdk_event_set_device(e, pointer);
    gtk_main_do_event(e);
    gdk_event_free(e);
  }
}

struct clipboardJob {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
};

void clipboardText(GtkClipboard*, const gchar* text, gpointer data) {
  std::unique_ptr<clipboardJob> job(static_cast<clipboardJob*>(data));
  answer(job->reply, job->js, text ? text : "");
  webkit_script_message_reply_unref(job->reply);
  g_object_unref(job->js);
}

gboolean onTest(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* w = static_cast<WindowImpl*>(data);
  JSCContext* js = jsc_value_get_context(value);
  char* text = jsc_value_to_string(value);
  auto doc = base::ParseJSON(text);
  g_free(text);
  if (!doc || !doc->is_object()) {
    answer(reply, js, "bad command");
    return TRUE;
  }
  if (auto it = doc->find("print"); it != doc->end() && it->is_string()) {
    say(it->get<std::string>());
  } else if (auto it = doc->find("snapshot"); it != doc->end() && it->is_string() && w->view) {
    webkit_script_message_reply_ref(reply);
    g_object_ref(js);
    webkit_web_view_get_snapshot(w->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 snapshotDone, new snapshotJob{reply, js, it->get<std::string>()});
    return TRUE;
  } else if (auto it = doc->find("load"); it != doc->end() && it->is_string() && w->view) {
    w->allowOnce = it->get<std::string>();
    webkit_web_view_load_uri(w->view, w->allowOnce.c_str());
  } else if (doc->contains("title") && w->window) {
    answer(reply, js, gtk_window_get_title(GTK_WINDOW(w->window)));
    return TRUE;
  } else if (doc->contains("close") && w->window) {
    // As the window manager's close button does: the close hook decides.
    gtk_window_close(GTK_WINDOW(w->window));
  } else if (doc->contains("crash") && w->view && w->window) {
    // The page's process ends as in a crash; a moment later the window is closed as its close
    // button does, with no page left to answer.
    webkit_web_view_terminate_web_process(w->view);
    g_timeout_add(300, [](gpointer win) -> gboolean {
      gtk_window_close(GTK_WINDOW(win));
      return G_SOURCE_REMOVE;
    }, w->window);
  } else if (auto it = doc->find("drop"); it != doc->end() && it->is_object()) {
    // A drop as the toolkit reports it: the dragged file list and the position in the view.
    std::string uris = it->value("uris", "");
    DeliverDrop(*w, DropPaths(uris.c_str()), it->value("x", 0.0), it->value("y", 0.0));
  } else if (auto it = doc->find("press"); it != doc->end() && it->is_object() && w->view) {
    // A real pointer press through the toolkit, so the page sees a user gesture (a synthetic
    // page event is not one, and some page facilities such as clipboard writes require it).
    pressAt(GTK_WIDGET(w->view), it->value("x", 0.0), it->value("y", 0.0));
  } else if (doc->contains("clipboard")) {
    // The text the clipboard holds now, as another program would paste it.
    webkit_script_message_reply_ref(reply);
    g_object_ref(js);
    gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), clipboardText, new clipboardJob{reply, js});
    return TRUE;
  } else if (auto it = doc->find("quit"); it != doc->end() && it->is_number_integer()) {
    w->exitCode = it->get<int>();
    if (w->window) gtk_widget_destroy(w->window);
  }
  answer(reply, js, "done");
  return TRUE;
}

void onLoad(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  static bool ran = false;
  if (event != WEBKIT_LOAD_FINISHED || ran || script.empty() || !IsAppURL(webkit_web_view_get_uri(view))) return;
  ran = true;
  webkit_web_view_evaluate_javascript(view, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

// CORVANE_TEST_REPL names a folder polled for cmd-1.js, cmd-2.js, ... (each the body of an async
// function, run in the page in turn); each result goes to out-N.txt, so a person or a script can
// drive a running window step by step.
std::string replDir;
int replNext = 1;
bool replBusy = false;
struct replJob { int n; };
void replDone(GObject* view, GAsyncResult* res, gpointer data) {
  std::unique_ptr<replJob> job(static_cast<replJob*>(data));
  GError* err = nullptr;
  JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, &err);
  std::string out;
  if (!v) {
    out = std::string("ERROR: ") + (err ? err->message : "?");
  } else {
    char* t = jsc_value_is_undefined(v) ? g_strdup("undefined") : jsc_value_to_json(v, 0);
    out = t ? t : "null";
    g_free(t);
    g_object_unref(v);
  }
  if (err) g_error_free(err);
  (void)base::WriteFileAtomic(replDir + "/out-" + std::to_string(job->n) + ".txt", out);
  replBusy = false;
}
gboolean replTick(gpointer data) {
  auto* w = static_cast<WindowImpl*>(data);
  if (replBusy || !w->view) return G_SOURCE_CONTINUE;
  std::string path = replDir + "/cmd-" + std::to_string(replNext) + ".js";
  auto text = base::ReadFile(path);
  if (!text) return G_SOURCE_CONTINUE;
  replBusy = true;
  int n = replNext++;
  webkit_web_view_call_async_javascript_function(w->view, text->c_str(), gssize(text->size()), nullptr, nullptr, nullptr,
                                                 nullptr, replDone, new replJob{n});
  return G_SOURCE_CONTINUE;
}
}  // namespace

void InstallTestHooks(WindowImpl& w) {
  w.openExternal = [](const std::string& url) { say("open-url " + url); };
  w.closeHook = [hook = std::move(w.closeHook)] {
    bool close = !hook || hook();
    say(close ? "close allowed" : "close vetoed");
    return close;
  };
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(w.view);
  g_signal_connect(content, "script-message-with-reply-received::corvaneTest", G_CALLBACK(onTest), &w);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "corvaneTest", nullptr);
  if (const char* path = std::getenv("CORVANE_TEST_SCRIPT"); path && *path) {
    auto text = base::ReadFile(path);
    if (!text) {
      say("test script: " + text.error().message());
    } else {
      script = *text;
    }
  }
  g_signal_connect(w.view, "load-changed", G_CALLBACK(onLoad), nullptr);
  if (const char* d = std::getenv("CORVANE_TEST_REPL"); d && *d) {
    replDir = d;
    g_timeout_add(50, replTick, &w);
  }
}

}  // namespace corvane::desktop
