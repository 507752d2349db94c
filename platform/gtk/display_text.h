#pragma once
#include <string>
#include <string_view>

namespace tavrin::platform::gtk {

// A text for a widget, a window title or a D-Bus string: valid UTF-8, with each NUL and each
// ill-formed sequence shown as U+FFFD, since GTK and GLib take C strings and would cut the text
// at a NUL or refuse it whole.
std::string displayText(std::string_view text);

}  // namespace tavrin::platform::gtk
