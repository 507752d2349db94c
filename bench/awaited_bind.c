/* The baseline of the script bridge benchmark: an awaited bind as web view wrapper libraries
 * offer it. The page posts a JSON request through a script message handler and awaits a
 * promise; the UI process answers each request by evaluating script that resolves it. Prints
 * the median time per awaited call in microseconds over batches; given a length in bytes, the
 * median of five awaited calls that each pass an ASCII text of that length, in milliseconds. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char* kPage =
    "<!doctype html><meta charset='utf-8'><script>\n"
    "const textBytes = %ld;\n"
    "const pending = new Map(); let next = 0;\n"
    "window.__resolve = (id, value) => { const done = pending.get(id); pending.delete(id);"
    " done(value); };\n"
    "function bound(...args) { return new Promise((resolve) => { const id = ++next;"
    " pending.set(id, resolve);"
    " window.webkit.messageHandlers.bind.postMessage(JSON.stringify({id, args})); }); }\n"
    "async function run() {\n"
    "  for (let i = 0; i < 100; i++) await bound(i);\n"
    "  const perCall = [];\n"
    "  for (let b = 0; b < 10; b++) {\n"
    "    const start = performance.now();\n"
    "    for (let i = 0; i < 200; i++) await bound(i);\n"
    "    perCall.push((performance.now() - start) * 1000 / 200);\n"
    "  }\n"
    "  perCall.sort((a, b) => a - b);\n"
    "  window.webkit.messageHandlers.done.postMessage(String(perCall[5]));\n"
    "}\n"
    "async function runText() {\n"
    "  const text = 'x'.repeat(textBytes);\n"
    "  await bound(text);\n"
    "  const times = [];\n"
    "  for (let r = 0; r < 5; r++) {\n"
    "    const start = performance.now();\n"
    "    await bound(text);\n"
    "    times.push(performance.now() - start);\n"
    "  }\n"
    "  times.sort((a, b) => a - b);\n"
    "  window.webkit.messageHandlers.done.postMessage(String(times[2]));\n"
    "}\n"
    "textBytes > 0 ? runText() : run();\n"
    "</script>";

static void on_bind(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                    gpointer view) {
  (void)manager;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* request = jsc_value_to_string(value);
  const char* id = strstr(request, "\"id\":");
  long number = id ? strtol(id + 5, NULL, 10) : 0;
  g_free(request);
  char script[96];
  snprintf(script, sizeof script, "__resolve(%ld, JSON.parse('null'))", number);
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script, -1, NULL, NULL, NULL, NULL,
                                      NULL);
}

static void on_done(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                    gpointer data) {
  (void)manager;
  (void)data;
  char* figure = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  printf("%s\n", figure);
  fflush(stdout);
  g_free(figure);
  gtk_main_quit();
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(manager, "bind");
  webkit_user_content_manager_register_script_message_handler(manager, "done");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
  g_signal_connect(manager, "script-message-received::bind", G_CALLBACK(on_bind), view);
  g_signal_connect(manager, "script-message-received::done", G_CALLBACK(on_done), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  long textBytes = argc > 1 ? strtol(argv[1], NULL, 10) : 0;
  char* page = g_strdup_printf(kPage, textBytes);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "http://localhost/");
  g_free(page);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
