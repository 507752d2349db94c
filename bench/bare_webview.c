/* The baseline of the start-up benchmark: the least a GTK + WebKitGTK program does to show a
 * page in a window. The window's title follows the page's title, as the shell's does. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static void on_title(WebKitWebView* view, GParamSpec* spec, gpointer window) {
  (void)spec;
  const gchar* title = webkit_web_view_get_title(view);
  gtk_window_set_title(GTK_WINDOW(window), title ? title : "");
}

int main(int argc, char** argv) {
  if (argc != 2) {
    g_printerr("usage: bare_webview URI\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 640);
  /* BARE_WEBVIEW_SANDBOX=1: web processes in WebKit's bubblewrap sandbox, as the shell runs
   * them where bubblewrap can start. */
  if (g_strcmp0(g_getenv("BARE_WEBVIEW_SANDBOX"), "1") == 0)
    webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), window);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
