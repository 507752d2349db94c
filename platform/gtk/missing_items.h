#pragma once
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace tavrin::platform::gtk {

// GTK's open chooser takes a typed name whether or not it names anything. The first of
// `paths` that names nothing, or none.
const std::string* firstMissing(const std::vector<std::string>& paths);

// Tells the user, modal on `over`, that `path` names nothing; the chooser stays open.
void tellMissing(GtkWindow* over, const std::string& path);

}  // namespace tavrin::platform::gtk
