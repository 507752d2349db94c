/* Loads a page that times native functions made with the JavaScriptCore C interface and with
 * its GLib wrappers (bench/jsc_probe_ext.cpp), and prints the page's figures. Usage:
 * jsc_probe EXTENSION_FOLDER. */
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

/* time() runs 10 batches of 100000 calls. A batch's milliseconds divided by 100 are microseconds
   per call, so 5 ms gives 0.05. The first two time() calls only warm up and their results are
   dropped. The "same" evaluation repeats one script text, while the "new" one puts a growing n
   into it, so no text comes twice and a cached parse cannot help. */
static const char* kPage =
    "<!doctype html><title>probe</title><script>"
    "function median(v) { v.sort(function (a, b) { return a - b; }); return v[v.length >> 1]; }"
    "function time(f) { var per = []; for (var b = 0; b < 10; b++) { var s = performance.now();"
    "  for (var i = 0; i < 100000; i++) f('abcdefghijklmnop'); per.push((performance.now() - s) / "
    "100); }"
    "  return median(per).toFixed(3); }"
    "var n = 0; function cb(r) {}"
    "setTimeout(function () { var js = function (x) {}; time(noopC); time(noopGlib);"
    "  document.title = 'result c_noop_us ' + time(noopC) + ' glib_noop_us ' + time(noopGlib) +"
    "   ' c_text_us ' + time(textC) + ' glib_text_us ' + time(textGlib) + ' js_us ' + time(js) +"
    "   ' c_evaluate_same_us ' + time(function () { evaluateC('cb({\\'n\\':0});'); }) +"
    "   ' c_evaluate_new_us ' + time(function () { evaluateC('cb({\\'n\\':' + (n++) + '});'); });"
    "}, 100);"
    "</script>";

/* Also runs for the page's first title, "probe", so only a title with the result prefix prints and
   ends the loop. */
static void on_title(GObject* view, GParamSpec* spec, gpointer loop) {
  (void)spec;
  const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
  if (title && strncmp(title, "result ", 7) == 0) {
    /* Skips the 7 characters of the prefix. */
    printf("%s\n", title + 7);
    g_main_loop_quit(loop);
  }
}

static void on_initialize(WebKitWebContext* context, gpointer folder) {
  webkit_web_context_set_web_extensions_directory(context, folder);
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  gtk_init(&argc, &argv);
  GMainLoop* loop = g_main_loop_new(NULL, FALSE);
  WebKitWebContext* context = webkit_web_context_new();
  /* Connected before the view exists, because the signal comes when the context is about to start
     a web process and the folder must be set by then. */
  g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(on_initialize), argv[1]);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), loop);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "file:///");
  g_main_loop_run(loop);
  return 0;
}
