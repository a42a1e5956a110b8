#include "desktop/window.h"

#include <unistd.h>

#include <cstdio>
#include <future>
#include <map>
#include <string_view>
#include <utility>

#include "core/base/mediatype.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/base/timeutil.h"
#include "core/i18n/i18n.h"
#include "desktop/app.h"
#include "desktop/bridge.h"
#include "desktop/embedded.h"
#include "desktop/window_impl.h"

namespace corvane::desktop {
namespace {

// Gives a std::function a plain address that can travel through GLib's untyped callback pointer.
struct task {
  std::function<void()> f;
};

gboolean runTask(gpointer p) {
  // Takes over the task allocated by OnMainLater, so it is freed after its single run;
  // G_SOURCE_REMOVE keeps the loop from calling again with the freed pointer.
  std::unique_ptr<task> t(static_cast<task*>(p));
  t->f();
  return G_SOURCE_REMOVE;
}

bool startsWith(const char* s, std::string_view prefix) { return s && std::string_view(s).starts_with(prefix); }

// Addresses the view may show: the built-in page and the frames it makes itself.
bool inApp(std::string_view uri) {
  // Schemes are compared without regard to case: "ABOUT:blank" is cut to six characters, lowered
  // to "about:" and accepted. The length check keeps a shorter address from matching.
  for (std::string_view p : {"app:", "about:", "blob:", "data:"}) {
    if (uri.size() >= p.size() && base::ToLower(uri.substr(0, p.size())) == p) return true;
  }
  return false;
}

// app://corvane/<path>: the embedded interface files.
void serveApp(WebKitURISchemeRequest* req, gpointer) {
  // Built on the first request and kept. It holds views and no copies, so the embedded data must
  // live as long as the program serves pages.
  static const std::map<std::string_view, std::string_view> files = [] {
    std::map<std::string_view, std::string_view> m;
    for (const EmbeddedFile& f : InterfaceFiles()) {
      if (!f.Dir) m.emplace(f.Path, f.Data);
    }
    return m;
  }();
  std::string_view path = webkit_uri_scheme_request_get_path(req) ? webkit_uri_scheme_request_get_path(req) : "";
  while (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) path = "index.html";
  auto it = files.find(path);
  if (it == files.end()) {
    // The path is a view, so its length is passed along instead of relying on a terminating zero.
    GError* err = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%.*s", int(path.size()), path.data());
    webkit_uri_scheme_request_finish_error(req, err);
    g_error_free(err);
    return;
  }
  std::string_view data = it->second;
  // With no destroy function the stream reads the embedded bytes in place and never frees them.
  GInputStream* in = g_memory_input_stream_new_from_data(data.data(), gssize(data.size()), nullptr);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(in, gint64(data.size()));
  std::string type(base::TypeByExtension(base::Ext(path)));
  webkit_uri_scheme_response_set_content_type(resp, type.empty() ? "application/octet-stream" : type.c_str());
  webkit_uri_scheme_request_finish_with_response(req, resp);
  // The request keeps its own references to what it still has to send; these two calls drop only
  // the ones made here.
  g_object_unref(resp);
  g_object_unref(in);
}

gboolean onCall(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* w = static_cast<WindowImpl*>(data);
  // Only the built-in page is answered. A message from any other page never reaches the bridge
  // and gets nothing back (WebKit settles its promise empty).
  if (!IsAppURL(webkit_web_view_get_uri(w->view))) return TRUE;
  // The answer may come after this handler has returned and the message value is gone, so the
  // script context is kept alive with its own reference.
  JSCContext* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  // A message that is no string cannot be a call; it is answered at once with an error envelope,
  // so the page's promise still settles.
  if (!jsc_value_is_string(value)) {
    std::string envelope = Bridge::Envelope({false, i18n::T("неверный вызов метода")});
    JSCValue* v = jsc_value_new_string(js, envelope.c_str());
    webkit_script_message_reply_return_value(reply, v);
    g_object_unref(v);
    g_object_unref(js);
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  std::string message(text);
  g_free(text);
  // Keeps the reply object usable after the handler returns; the step on the main loop gives this
  // reference back together with the one on js.
  webkit_script_message_reply_ref(reply);
  w->bridge->Dispatch(std::move(message), [js, reply](std::string envelope) {
    // The bridge may finish on one of its own threads, while script values and replies belong to
    // the main thread, hence the hop.
    OnMainLater([js, reply, envelope = std::move(envelope)] {
      JSCValue* v = jsc_value_new_string(js, envelope.c_str());
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
  });
  return TRUE;
}

// Decides where the view may go. FALSE leaves a decision to WebKit, as for responses; TRUE means
// it was settled here by use or ignore.
gboolean onPolicy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* w = static_cast<WindowImpl*>(data);
  WebKitNavigationAction* a =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(a));
  std::string uri = raw ? raw : "";
  // Only navigation inside an existing frame passes here. A request for a new window goes on to
  // the checks below, even with an in-app address.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && inApp(uri)) {
    webkit_policy_decision_use(d);
    return TRUE;
  }
  if (!w->allowOnce.empty() && uri == w->allowOnce) {
    // The permission covers one navigation to exactly this address; cleared before use, it does
    // not let a second one through.
    w->allowOnce.clear();
    webkit_policy_decision_use(d);
    return TRUE;
  }
  webkit_policy_decision_ignore(d);
  // A refused web address opens outside the program instead, except when it is the target of a
  // redirect, which must not launch anything by itself.
  if (BrowserURL(uri) && !webkit_navigation_action_is_redirect(a) && w->openExternal) w->openExternal(uri);
  return TRUE;
}

// Null tells WebKit that no view was made, so a script asking for a new window gets none.
GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Asks closeHook whether the window may close: false from the hook becomes TRUE here and the
// window stays. Once the web process has died the hook is skipped, so a page that cannot answer
// does not block closing.
gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<WindowImpl*>(data);
  // True from the handler keeps the window.
  return !w->pageGone && w->closeHook && !w->closeHook() ? TRUE : FALSE;
}

void onPageGone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  static_cast<WindowImpl*>(data)->pageGone = true;
}

void onDestroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<WindowImpl*>(data);
  // Cleared first, so steps still queued on the loop see null and do nothing. The cancel then ends
  // work started with the context, and leaving gtk_main lets Run clean up.
  w->window = nullptr;
  w->view = nullptr;
  w->cancel();
  gtk_main_quit();
}

// Collects the outcome of a script call, as GLib's asynchronous calls require, and drops it: a
// page that throws or has gone away is not reported.
void emitDone(GObject* view, GAsyncResult* res, gpointer) {
  GError* err = nullptr;
  JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &err);
  if (v) g_object_unref(v);
  if (err) g_error_free(err);
}

// File drops. The web view takes drops itself and asks the toolkit for the dragged data when
// the drag enters, so the file list arrives before the drop; the page's own drop event has
// no paths, so they go to the page from here. WebKit's drop handler ends the signal's
// emission, hence the emission hook (which runs before any handler).
void forgetDrag(WindowImpl& w) {
  // Gives back the reference taken by startDrag, then resets the whole record so that no path or
  // pending drop leaks into the next drag.
  if (w.drag) g_object_unref(w.drag);
  w.drag = nullptr;
  w.dragPaths.clear();
  w.dragHasList = false;
  w.dropPending = false;
}

void startDrag(WindowImpl& w, GdkDragContext* context) {
  // The same context means the same drag, whose list and pending drop must survive. Holding a
  // reference keeps that address from being reused for another drag while it is compared.
  if (w.drag == context) return;
  forgetDrag(w);
  w.drag = GDK_DRAG_CONTEXT(g_object_ref(context));
}

void onDragData(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint,
                gpointer user) {
  auto* w = static_cast<WindowImpl*>(user);
  // The view may ask for the dragged data in several formats; only the file list matters here.
  if (gtk_selection_data_get_target(data) != gdk_atom_intern_static_string("text/uri-list")) return;
  startDrag(*w, context);
  const guchar* raw = gtk_selection_data_get_data(data);
  gint length = gtk_selection_data_get_length(data);
  // The data comes with a length, which is negative when the request failed; both that and missing
  // data become an empty list.
  std::string list = raw && length > 0 ? std::string(reinterpret_cast<const char*>(raw), size_t(length)) : "";
  w->dragPaths = DropPaths(list.c_str());
  w->dragHasList = true;
  // The drop came before its data: onDropHook left the position here, and the delivery it could
  // not make happens now.
  if (w->dropPending) {
    DeliverDrop(*w, w->dragPaths, w->dropX, w->dropY);
    forgetDrag(*w);
  }
}

gboolean onDropHook(GSignalInvocationHint*, guint n, const GValue* params, gpointer user) {
  auto* w = static_cast<WindowImpl*>(user);
  // The hook is installed for the signal on every widget, so drops on others are passed over. TRUE
  // keeps the hook installed; FALSE would remove it after the first drop.
  if (n < 4 || !w->view || g_value_get_object(&params[0]) != static_cast<gpointer>(w->view)) return TRUE;
  auto* context = GDK_DRAG_CONTEXT(g_value_get_object(&params[1]));
  double x = g_value_get_int(&params[2]), y = g_value_get_int(&params[3]);
  startDrag(*w, context);
  if (w->dragHasList) {
    DeliverDrop(*w, w->dragPaths, x, y);
    forgetDrag(*w);
  } else {
    // Without the list nothing can be delivered yet; onDragData finishes the job using this
    // position.
    w->dropPending = true;
    w->dropX = x;
    w->dropY = y;
  }
  return TRUE;
}

void openInBrowser(const std::string& url) {
  GError* err = nullptr;
  // A failed launch is silent: the error is only freed.
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &err) && err) g_error_free(err);
}

// Shows one file dialog on the main thread while the caller waits, so the lambda can fill the
// caller's locals by reference. A cancelled dialog is a success with no paths; only a missing
// window is an error.
base::Result<std::vector<std::string>> choose(WindowImpl& w, GtkFileChooserAction action, const DialogOptions& o,
                                              bool multiple) {
  std::vector<std::string> chosen;
  bool shown = false;
  OnMain([&] {
    if (!w.window) return;
    shown = true;
    GtkFileChooserNative* d =
        gtk_file_chooser_native_new(o.Title.c_str(), GTK_WINDOW(w.window), action, nullptr, nullptr);
    GtkFileChooser* fc = GTK_FILE_CHOOSER(d);
    gtk_file_chooser_set_select_multiple(fc, multiple);
    if (!o.Folder.empty()) gtk_file_chooser_set_current_folder(fc, o.Folder.c_str());
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
      gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
      if (!o.FileName.empty()) gtk_file_chooser_set_current_name(fc, o.FileName.c_str());
    }
    for (const FileFilter& f : o.Filters) {
      GtkFileFilter* ff = gtk_file_filter_new();
      gtk_file_filter_set_name(ff, f.Label.c_str());
      // "*.yaml;*.yml" becomes "*.yaml *.yml" and is added as two patterns of one filter.
      for (std::string_view p : base::Fields(base::ReplaceAll(f.Patterns, ";", " "))) {
        gtk_file_filter_add_pattern(ff, std::string(p).c_str());
      }
      gtk_file_chooser_add_filter(fc, ff);
    }
    // Runs a nested main loop until the user answers, so other queued steps go on running
    // meanwhile.
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(d)) == GTK_RESPONSE_ACCEPT) {
      // The caller owns both the list and each name in it, so every name is copied and freed
      // before the list itself.
      GSList* files = gtk_file_chooser_get_filenames(fc);
      for (GSList* i = files; i; i = i->next) {
        chosen.emplace_back(static_cast<char*>(i->data));
        g_free(i->data);
      }
      g_slist_free(files);
    }
    g_object_unref(d);
  });
  if (!shown) return base::Fail(i18n::Errorf("окно программы не открыто"));
  return chosen;
}

base::Result<std::string> chooseOne(WindowImpl& w, GtkFileChooserAction action, const DialogOptions& o) {
  auto r = choose(w, action, o, false);
  if (!r) return base::Fail(r.error());
  // An empty string stands for a cancelled dialog.
  return r->empty() ? std::string() : r->front();
}

// "2006/01/02 15:04:05 message" on the error output.
void logLine(const std::string& message) {
  std::string t = base::FormatRFC3339(base::Time::Now());
  // From "2006-01-02T15:04:05Z" this takes ten characters of date and, after the "T", eight of
  // time; the zone is dropped and the dashes become slashes.
  std::string stamp = t.substr(0, 10) + " " + t.substr(11, 8);
  for (char& c : stamp) {
    if (c == '-') c = '/';
  }
  std::fprintf(stderr, "%s %s\n", stamp.c_str(), message.c_str());
}

}  // namespace

// The test for the built-in page that guards calls, events and drops. A null address, as before
// the first load, gives false.
bool IsAppURL(const char* uri) { return startsWith(uri, "app://"); }

std::vector<std::string> DropPaths(const char* uriList) {
  std::vector<std::string> paths;
  gchar** uris = g_uri_list_extract_uris(uriList);
  for (gchar** u = uris; u && *u; ++u) {
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(*u, &host, nullptr);
    // A file of another machine (file://host/...) is no path here.
    if (path && (!host || std::string_view(host) == "localhost")) paths.emplace_back(path);
    g_free(path);
    g_free(host);
  }
  g_strfreev(uris);
  return paths;
}

void DeliverDrop(WindowImpl& w, const std::vector<std::string>& paths, double x, double y) {
  // Checked at delivery, since the view may have closed or shown another page since the drag
  // began.
  if (paths.empty() || !w.view || !IsAppURL(webkit_web_view_get_uri(w.view))) return;
  double zoom = webkit_web_view_get_zoom_level(w.view);
  if (zoom > 0) {
    // The drop position is in widget pixels, the page counts in zoomed ones: at zoom 2, x = 300
    // becomes 150.
    x /= zoom;
    y /= zoom;
  }
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  // Paths travel as a JSON string argument and are not pasted into the script, so quotes or
  // backslashes in a file name cannot alter its text.
  g_variant_builder_add(&args, "{sv}", "paths", g_variant_new_string(Encode(paths).c_str()));
  g_variant_builder_add(&args, "{sv}", "x", g_variant_new_double(x));
  g_variant_builder_add(&args, "{sv}", "y", g_variant_new_double(y));
  webkit_web_view_call_async_javascript_function(w.view, "window.__corvaneDrop(paths, x, y);", -1,
                                                 g_variant_builder_end(&args), nullptr, nullptr, nullptr, emitDone,
                                                 nullptr);
}

// Queues f from any thread and returns at once, even on the main thread. The default priority,
// above the usual idle one, keeps redraws from holding it back, and steps queued in turn run in
// that order.
void OnMainLater(std::function<void()> f) {
  g_idle_add_full(G_PRIORITY_DEFAULT, runTask, new task{std::move(f)}, nullptr);
}

void OnMain(std::function<void()> f) {
  // On the thread that runs the loop f is called directly; queueing it and waiting would block the
  // loop that has to run it.
  if (g_main_context_is_owner(g_main_context_default())) {
    f();
    return;
  }
  std::promise<void> done;
  OnMainLater([&] {
    f();
    done.set_value();
  });
  // The lambda refers to f and done on this stack, so returning earlier would leave it with dead
  // references. The wait ends only when the main loop gets to the task.
  done.get_future().wait();
}

WindowShell::WindowShell() : impl_(std::make_unique<WindowImpl>()) {
  impl_->shell = this;
  // Both OpenURL and refused navigations go through this function, so replacing it redirects them
  // together.
  impl_->openExternal = openInBrowser;
}

WindowShell::~WindowShell() = default;

// Builds the window, starts the application object and runs the loop on the calling thread until
// the window is destroyed. Returns the exit code, or 1 when there is no display.
int WindowShell::Run(App& app, Bridge& bridge, int argc, char** argv) {
  WindowImpl& w = *impl_;
  w.app = &app;
  w.bridge = &bridge;
  // With no beforeClose set, closing is always allowed.
  w.closeHook = [this] { return !beforeClose || beforeClose(); };
  g_set_prgname("corvane");
  if (!gtk_init_check(&argc, &argv)) {
    logLine(i18n::T("не удалось открыть окно программы: нет графического дисплея"));
    return 1;
  }
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  w.cancel = cancel;

  WebKitWebContext* web = webkit_web_context_get_default();
  // The scheme must be known before the view loads its first address, which uses it.
  webkit_web_context_register_uri_scheme(web, "app", serveApp, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Connected before the handler is registered, so that no early message is missed; the part after
  // "::" must equal the registered name.
  g_signal_connect(content, "script-message-with-reply-received::corvane", G_CALLBACK(onCall), &w);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "corvane", nullptr);
  const char* const allow[] = {"app://*/*", nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(BindingScript(bridge.Names()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  // Context and content manager can be given only at construction, hence g_object_new with
  // properties.
  w.view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", content, nullptr));
  g_object_unref(content);
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(w.view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  // Dark background behind the page, so that the view does not flash white before the first paint.
  GdkRGBA background{24 / 255.0, 24 / 255.0, 27 / 255.0, 1.0};
  webkit_web_view_set_background_color(w.view, &background);
  g_signal_connect(w.view, "decide-policy", G_CALLBACK(onPolicy), &w);
  g_signal_connect(w.view, "create", G_CALLBACK(onCreate), &w);
  g_signal_connect(w.view, "web-process-terminated", G_CALLBACK(onPageGone), &w);
  g_signal_connect(w.view, "drag-data-received", G_CALLBACK(onDragData), &w);
  // The id is kept because the hook belongs to the widget class, not to this view, and outlives
  // the window until it is removed.
  w.dropHook = g_signal_add_emission_hook(g_signal_lookup("drag-drop", GTK_TYPE_WIDGET), 0, onDropHook, &w, nullptr);

  w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w.window), "Corvane");
  gtk_window_set_default_size(GTK_WINDOW(w.window), 1360, 860);
  GdkGeometry min{};
  min.min_width = 900;
  min.min_height = 560;
  gtk_window_set_geometry_hints(GTK_WINDOW(w.window), nullptr, &min, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
  g_signal_connect(w.window, "delete-event", G_CALLBACK(onDelete), &w);
  g_signal_connect(w.window, "destroy", G_CALLBACK(onDestroy), &w);

  InstallTestHooks(w);
  gtk_widget_show_all(w.window);
  // The page starts loading while the application object starts; its calls are answered on
  // this loop, so none is handled before startup has returned.
  webkit_web_view_load_uri(w.view, kStartURL);
  app.startup(ctx);
  gtk_main();

  // The hook's user data points at w, so it must go before the shell does.
  g_signal_remove_emission_hook(g_signal_lookup("drag-drop", GTK_TYPE_WIDGET), w.dropHook);
  forgetDrag(w);
  cancel();
  // Calls still running end with the cancelled context; one that does not within a few
  // seconds (a dialog that can no longer answer) must not keep the program alive.
  if (!bridge.Wait(std::chrono::seconds(3))) {
    // _exit runs no destructors and flushes no streams, so buffered output is written by hand
    // first.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(w.exitCode);
  }
  return w.exitCode;
}

base::Result<std::string> WindowShell::PickFolder(const DialogOptions& o) {
  return chooseOne(*impl_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, o);
}
base::Result<std::string> WindowShell::OpenFile(const DialogOptions& o) {
  return chooseOne(*impl_, GTK_FILE_CHOOSER_ACTION_OPEN, o);
}
// Unlike the single choices, a cancelled dialog gives an empty list here.
base::Result<std::vector<std::string>> WindowShell::OpenFiles(const DialogOptions& o) {
  return choose(*impl_, GTK_FILE_CHOOSER_ACTION_OPEN, o, true);
}
base::Result<std::string> WindowShell::SaveFile(const DialogOptions& o) {
  return chooseOne(*impl_, GTK_FILE_CHOOSER_ACTION_SAVE, o);
}

base::Status WindowShell::OpenURL(std::string_view url) {
  // Checked on the caller's thread, so a refused address comes back as an error. Success means
  // only that the launch was queued.
  if (!BrowserURL(url)) return base::Fail(NotBrowserURL(url));
  OnMainLater([w = impl_.get(), u = std::string(url)] {
    if (w->openExternal) w->openExternal(u);
  });
  return base::Ok();
}

void WindowShell::SetTitle(std::string_view title) {
  // The title is copied because the view passed in may be gone when the step runs.
  OnMainLater([w = impl_.get(), t = std::string(title)] {
    if (w->window) gtk_window_set_title(GTK_WINDOW(w->window), t.c_str());
  });
}

void WindowShell::Quit() {
  OnMainLater([w = impl_.get()] {
    // Destroying the window directly sends no delete-event, so closeHook is not asked; onDestroy
    // then ends the loop.
    if (w->window) gtk_widget_destroy(w->window);
  });
}

// Queues an event for the page and can be called from any thread; events from one thread keep
// their order.
void WindowShell::Emit(std::string_view name, std::string payload) {
  OnMainLater([w = impl_.get(), n = std::string(name), p = std::move(payload)] {
    // An event is dropped when the window has closed or the view is not on the built-in page at
    // that moment.
    if (!w->view || !IsAppURL(webkit_web_view_get_uri(w->view))) return;
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(n.c_str()));
    g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(p.c_str()));
    webkit_web_view_call_async_javascript_function(w->view, "window.__corvaneDispatch(name, payload);", -1,
                                                   g_variant_builder_end(&args), nullptr, nullptr, nullptr, emitDone,
                                                   nullptr);
  });
}

}  // namespace corvane::desktop
