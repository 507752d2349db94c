// A StatusNotifierItem and its dbusmenu, spoken over GDBus. The library that wraps them
// (libayatana-appindicator3) was not used: it turns a click on the icon into showing its menu
// and reports no activation, which the shell needs to bring the main window back; it also falls
// back to an XEmbed icon of its own where no tray host runs, and brings libdbusmenu-gtk3 along.
// The two interfaces the shell needs are small: a handful of properties, four methods and a
// flat menu.
#include "platform/gtk/status_notifier_item.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "platform/gtk/glib_error.h"
#include "platform/log.h"

namespace tavrin::platform::gtk {

namespace {
// The paths handed to hosts: the item lives at the first, and its Menu property names the second,
// where the dbusmenu interface is registered.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/StatusNotifierItem/Menu";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// Bounds the wait for the watcher's answer to the registration call; a timeout ends in
// onRegistered as a failure.
constexpr int kBusTimeoutMs = 5000;

// GDBus checks calls against this description before a handler runs, so the handlers can unpack
// arguments without testing their types, and undeclared methods or properties do not reach them.
// The order of the two interfaces matters: the constructor takes the item as index 0 and the menu
// as index 1. A method or property added here also needs a branch in its handler, because the last
// case of the menu handler and of both property getters answers whatever the earlier tests did not
// match.
constexpr const char* kInterfaces = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <method name="Activate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="ContextMenu"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="Scroll"><arg type="i" direction="in"/><arg type="s" direction="in"/></method>
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <method name="GetLayout">
      <arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="as" direction="in"/>
      <arg type="u" direction="out"/><arg type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" direction="in"/><arg type="as" direction="in"/>
      <arg type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="in"/>
      <arg type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" direction="in"/><arg type="ai" direction="out"/>
    </method>
    <method name="AboutToShow"><arg type="i" direction="in"/><arg type="b" direction="out"/></method>
    <method name="AboutToShowGroup">
      <arg type="ai" direction="in"/><arg type="ai" direction="out"/><arg type="ai" direction="out"/>
    </method>
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <signal name="LayoutUpdated"><arg type="u"/><arg type="i"/></signal>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})"/><arg type="a(ias)"/>
    </signal>
  </interface>
</node>)xml";

// Parsed on the first call and kept for the life of the process, since registered objects go on
// using the interface descriptions.
GDBusNodeInfo* interfaces() {
  static GDBusNodeInfo* parsed = g_dbus_node_info_new_for_xml(kInterfaces, nullptr);
  return parsed;
}

// The icon as the protocol's pixmaps: ARGB32 in network byte order, one size, as the file has.
GVariant* iconPixmaps(const std::string& path) {
  GVariantBuilder pixmaps;
  // With an empty path or an unreadable file the array stays empty but keeps its type, so the
  // IconPixmap property still has a valid answer.
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  GlibError error;
  GObjectPtr<GdkPixbuf> loaded = GObjectPtr<GdkPixbuf>::adopt(
      path.empty() ? nullptr : gdk_pixbuf_new_from_file(path.c_str(), error.out()));
  if (!path.empty() && !loaded)
    log::warning("status icon: cannot read the icon %s: %s", path.c_str(), error.message().c_str());
  if (loaded) {
    // After this step there are four bytes for each pixel, whether or not the file had an alpha
    // channel; the loop below relies on that. FALSE means that no colour is turned transparent.
    GObjectPtr<GdkPixbuf> rgba =
        GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(loaded.get(), FALSE, 0, 0, 0));
    int width = gdk_pixbuf_get_width(rgba.get());
    int height = gdk_pixbuf_get_height(rgba.get());
    int stride = gdk_pixbuf_get_rowstride(rgba.get());
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
    std::vector<guchar> argb;
    argb.reserve(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Rows may be padded, so a row starts at a multiple of the stride and not of width * 4.
        // With a stride of 64, pixel (2, 1) starts at byte 1 * 64 + 2 * 4 = 72.
        const guchar* rgbaPixel = pixels + y * stride + x * 4;
        // Alpha moves to the front: the bytes 10, 20, 30, 255 become 255, 10, 20, 30. Writing
        // single bytes gives network order on any host.
        argb.insert(argb.end(), {rgbaPixel[3], rgbaPixel[0], rgbaPixel[1], rgbaPixel[2]});
      }
    // The array copies the bytes, so the vector may go out of scope afterwards.
    g_variant_builder_add(
        &pixmaps, "(ii@ay)", width, height,
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
  }
  // The result is floating; the constructor sinks it to become its owner.
  return g_variant_builder_end(&pixmaps);
}

// One item exported on the bus while it lives.
class StatusNotifierItem final : public StatusIcon {
 public:
  // Exports both objects first, then asks for the bus name, then follows the watcher, so that a
  // host which reads the item on registration finds it in place. The callbacks get this object as
  // a raw pointer, which the destructor has to withdraw. The icon is read once here, and later
  // property reads share the result.
  StatusNotifierItem(GDBusConnection* bus, std::string busName, StatusIconOptions options,
                     StatusIcons::Activated activated, StatusIcons::Chosen chosen,
                     std::shared_ptr<bool> noHostLogged)
      : bus_(GObjectPtr<GDBusConnection>::retain(bus)),
        busName_(std::move(busName)),
        options_(std::move(options)),
        activated_(std::move(activated)),
        chosen_(std::move(chosen)),
        noHostLogged_(std::move(noHostLogged)),
        pixmaps_(g_variant_ref_sink(iconPixmaps(options_.iconPath))) {
    // The third slot, the property setter, is null because the interfaces declare their properties
    // as read-only.
    static const GDBusInterfaceVTable item{onItemMethod, onItemProperty, nullptr, {}};
    static const GDBusInterfaceVTable menu{onMenuMethod, onMenuProperty, nullptr, {}};
    GlibError error;
    // An id of 0 means that the registration failed. That is logged, and the object lives on
    // without the export; the destructor tests the ids for this reason.
    itemRegistration_ = g_dbus_connection_register_object(
        bus, kItemPath, interfaces()->interfaces[0], &item, this, nullptr, error.out());
    menuRegistration_ = g_dbus_connection_register_object(
        bus, kMenuPath, interfaces()->interfaces[1], &menu, this, nullptr, error.out());
    if (!itemRegistration_ || !menuRegistration_)
      log::warning("status icon: cannot export it: %s", error.message().c_str());
    nameOwner_ = g_bus_own_name_on_connection(bus, busName_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                              nullptr, nullptr, nullptr, nullptr);
    // The watcher is followed, so that a tray host that starts later shows the icon too.
    watcherWatch_ =
        g_bus_watch_name_on_connection(bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       onWatcherAppeared, onWatcherVanished, this, nullptr);
  }

  // Withdraws what the constructor set up, the watch first, since its callbacks reach this object
  // through a raw pointer. The connection itself is released afterwards with the members, so it is
  // still there for the unregistering.
  ~StatusNotifierItem() override {
    g_bus_unwatch_name(watcherWatch_);
    g_bus_unown_name(nameOwner_);
    if (menuRegistration_) g_dbus_connection_unregister_object(bus_.get(), menuRegistration_);
    if (itemRegistration_) g_dbus_connection_unregister_object(bus_.get(), itemRegistration_);
    g_variant_unref(pixmaps_);
  }
  // The bus registrations hold this object's address, so it must neither be copied nor moved.
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

 private:
  static StatusNotifierItem& self(gpointer data) { return *static_cast<StatusNotifierItem*>(data); }

  // Runs each time the watcher gains an owner, so an item is registered again after the watcher
  // restarts. The watcher's bus name is also its interface name, hence the constant passed twice.
  // The call does not block; its answer goes to onRegistered.
  static void onWatcherAppeared(GDBusConnection* bus, const gchar*, const gchar*, gpointer data) {
    g_dbus_connection_call(bus, kWatcherName, kWatcherPath, kWatcherName,
                           "RegisterStatusNotifierItem",
                           g_variant_new("(s)", self(data).busName_.c_str()), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, onRegistered, nullptr);
  }

  // Gets no item as user data, because the answer may arrive after the item is destroyed.
  static void onRegistered(GObject* bus, GAsyncResult* result, gpointer) {
    GlibError error;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out());
    if (reply)
      g_variant_unref(reply);
    else
      log::warning("status icon: the tray host refused it: %s", error.message().c_str());
  }

  // GLib also calls this when the watch begins and nobody owns the name, which is how a desktop
  // without a tray host is noticed. The flag is shared with the other icons of the same
  // GtkStatusIcons, so the warning comes once for them together, and a watcher that goes away
  // later adds no second one.
  static void onWatcherVanished(GDBusConnection*, const gchar*, gpointer data) {
    bool& logged = *self(data).noHostLogged_;
    if (logged) return;
    logged = true;
    log::warning(
        "status icon: no tray host runs on this desktop (no %s on the session bus); "
        "the icon shows when one starts",
        kWatcherName);
  }

  static void onItemMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                           gpointer data) {
    // Answered before the handler runs, so that the host does not wait for it. The other declared
    // methods get the same empty answer and do nothing more; the host shows the menu itself from
    // the exported layout.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (g_str_equal(method, "Activate") && self(data).activated_) self(data).activated_();
  }

  // GDBus takes over the returned value: a floating one is consumed, and any other loses one
  // reference.
  static GVariant* onItemProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar* property, GError**, gpointer data) {
    const StatusNotifierItem& item = self(data);
    if (g_str_equal(property, "Category")) return g_variant_new_string("ApplicationStatus");
    if (g_str_equal(property, "Id")) return g_variant_new_string(item.options_.id.c_str());
    if (g_str_equal(property, "Title")) return g_variant_new_string(item.options_.title.c_str());
    if (g_str_equal(property, "Status")) return g_variant_new_string("Active");
    if (g_str_equal(property, "WindowId")) return g_variant_new_int32(0);
    if (g_str_equal(property, "IconName")) return g_variant_new_string("");
    // The extra reference is the one GDBus drops; without it, the first read would release the
    // variant this object keeps.
    if (g_str_equal(property, "IconPixmap")) return g_variant_ref(item.pixmaps_);
    // Tells the host that the item is more than a menu, so a plain click is sent as Activate
    // instead of opening the menu.
    if (g_str_equal(property, "ItemIsMenu")) return g_variant_new_boolean(FALSE);
    if (g_str_equal(property, "Menu")) return g_variant_new_object_path(kMenuPath);
    // ToolTip: no icon of its own, the tooltip as its title.
    return g_variant_new("(s@a(iiay)ss)", "",
                         g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                         item.options_.tooltip.c_str(), "");
  }

  // Entry ids: 0 is the menu itself, entry i is i + 1.
  const StatusMenuEntry* entry(gint32 id) const {
    // The lower bound keeps id 0 from indexing in front of the first entry. With three entries, id
    // 3 gives items[2], while ids 0, 4 and -1 give null.
    if (id < 1 || static_cast<size_t>(id) > options_.items.size()) return nullptr;
    return &options_.items[static_cast<size_t>(id) - 1];
  }

  // Answers a floating dictionary, which the caller has to consume or sink. An unknown id gives an
  // empty one, which GetProperty then turns into an error.
  GVariant* entryProperties(gint32 id) const {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    if (id == 0) {
      // Marks the root as having children; without it a host may take the menu for a plain entry.
      g_variant_builder_add(&properties, "{sv}", "children-display",
                            g_variant_new_string("submenu"));
    } else if (const StatusMenuEntry* shown = entry(id)) {
      g_variant_builder_add(&properties, "{sv}", "label",
                            g_variant_new_string(shown->title.c_str()));
      g_variant_builder_add(&properties, "{sv}", "enabled", g_variant_new_boolean(TRUE));
      g_variant_builder_add(&properties, "{sv}", "visible", g_variant_new_boolean(TRUE));
    }
    return g_variant_builder_end(&properties);
  }

  // Builds the (id, properties, children) node of dbusmenu. Only the root recurses, by one level,
  // as the menu is flat: with two entries, layout(0) holds the nodes 1 and 2, each with an empty
  // child list.
  GVariant* layout(gint32 id) const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (id == 0)
      for (size_t i = 0; i < options_.items.size(); ++i)
        g_variant_builder_add(&children, "v", layout(static_cast<gint32>(i + 1)));
    return g_variant_new("(i@a{sv}av)", id, entryProperties(id), &children);
  }

  // Acts on clicks alone; hosts also send events such as hovering or opening, and those, like ids
  // without an entry, are ignored.
  void menuEvent(gint32 id, const gchar* eventId) {
    const StatusMenuEntry* clicked = entry(id);
    if (clicked && g_str_equal(eventId, "clicked") && chosen_) {
      // A copy: the handler may take the icon away.
      StatusMenuEntry chosen = *clicked;
      chosen_(chosen);
    }
  }

  // Each branch must answer its invocation exactly once, as the answer also gives the invocation
  // away. The two event branches answer before they run the handler, so that a slow one does not
  // hold up the host.
  static void onMenuMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer data) {
    StatusNotifierItem& item = self(data);
    if (g_str_equal(method, "GetLayout")) {
      // A parent that is no entry falls back to the root. The revision stays 1 because the entries
      // do not change while the item lives. The requested depth and property names are not read:
      // the answer holds the whole branch with its full properties.
      gint32 parent = 0;
      g_variant_get_child(parameters, 0, "i", &parent);
      g_dbus_method_invocation_return_value(
          invocation,
          g_variant_new("(u@(ia{sv}av))", 1u, item.layout(item.entry(parent) ? parent : 0)));
    } else if (g_str_equal(method, "GetGroupProperties")) {
      GVariantBuilder answer;
      g_variant_builder_init(&answer, G_VARIANT_TYPE("a(ia{sv})"));
      GVariantIter* ids = nullptr;
      // This format allocates the iterator, which has to be freed after the loop. The requested
      // property names are left unread, and each id is answered with its full set.
      g_variant_get_child(parameters, 0, "ai", &ids);
      gint32 id = 0;
      while (g_variant_iter_next(ids, "i", &id))
        g_variant_builder_add(&answer, "(i@a{sv})", id, item.entryProperties(id));
      g_variant_iter_free(ids);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &answer));
    } else if (g_str_equal(method, "GetProperty")) {
      gint32 id = 0;
      const gchar* name = nullptr;
      g_variant_get(parameters, "(i&s)", &id, &name);
      GVariant* properties = item.entryProperties(id);
      // The lookup takes the value out of its variant wrapper and returns a reference of its own,
      // so the value outlives the dictionary released on the next line.
      GVariant* value = g_variant_lookup_value(properties, name, nullptr);
      // The dictionary is still floating: sinking it makes the reference ours, and dropping that
      // frees it.
      g_variant_unref(g_variant_ref_sink(properties));
      if (!value) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.InvalidArgs", "no such property");
        return;
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
      // The answer took its own reference, so the one from the lookup is released here.
      g_variant_unref(value);
    } else if (g_str_equal(method, "Event")) {
      gint32 id = 0;
      const gchar* eventId = nullptr;
      g_variant_get(parameters, "(i&svu)", &id, &eventId, nullptr, nullptr);
      // A copy, because the borrowed text belongs to the call's parameters, which the answer may
      // release.
      std::string event = eventId;
      g_dbus_method_invocation_return_value(invocation, nullptr);
      item.menuEvent(id, event.c_str());
    } else if (g_str_equal(method, "EventGroup")) {
      GVariantIter* events = nullptr;
      g_variant_get(parameters, "(a(isvu))", &events);
      // The events are collected as copies first, so that the host gets its answer before any
      // handler runs. The id and text from the iterator are only borrowed from the parameters.
      std::vector<std::pair<gint32, std::string>> clicked;
      gint32 id = 0;
      const gchar* eventId = nullptr;
      while (g_variant_iter_next(events, "(i&svu)", &id, &eventId, nullptr, nullptr))
        clicked.emplace_back(id, eventId);
      g_variant_iter_free(events);
      g_dbus_method_invocation_return_value(
          invocation,
          g_variant_new("(@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
      for (const auto& [each, event] : clicked) item.menuEvent(each, event.c_str());
    } else if (g_str_equal(method, "AboutToShow")) {
      // FALSE says that the layout needs no update before it is shown, so the host can use the one
      // it has.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    } else {
      // The remaining method is AboutToShowGroup: no menu needs an update, and no id is reported
      // as an error.
      g_dbus_method_invocation_return_value(
          invocation,
          g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                        g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    }
  }

  static GVariant* onMenuProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar* property, GError**, gpointer) {
    if (g_str_equal(property, "Version")) return g_variant_new_uint32(3);
    if (g_str_equal(property, "TextDirection")) return g_variant_new_string("ltr");
    if (g_str_equal(property, "Status")) return g_variant_new_string("normal");
    // IconThemePath, the one property left: no folders of its own.
    return g_variant_new_strv(nullptr, 0);
  }

  GObjectPtr<GDBusConnection> bus_;
  std::string busName_;
  // Declared before pixmaps_, which is built from the icon path in here; members are initialised
  // in the order of their declaration.
  StatusIconOptions options_;
  StatusIcons::Activated activated_;
  StatusIcons::Chosen chosen_;
  std::shared_ptr<bool> noHostLogged_;
  // A reference owned by hand: sunk in the constructor and released in the destructor.
  GVariant* pixmaps_;
  guint itemRegistration_ = 0;
  guint menuRegistration_ = 0;
  guint nameOwner_ = 0;
  guint watcherWatch_ = 0;
};
}  // namespace

// Connects on the first call, which blocks until the bus answers. The attempt is made once: after
// a failure, later calls answer null without trying or logging again.
GDBusConnection* GtkStatusIcons::sessionBus() {
  if (!busTried_) {
    busTried_ = true;
    GlibError error;
    bus_ = GObjectPtr<GDBusConnection>::adopt(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus_)
      log::warning("status icon: no session bus, so the icon shows nowhere: %s",
                   error.message().c_str());
  }
  return bus_.get();
}

// Answers null where there is no session bus, so callers must be ready for no icon. The returned
// item takes its own references to the connection and the log flag, and leaves the bus when it is
// destroyed. The counter only grows, so a name is not used twice: process 4242 gives its first
// icon the ending 4242-1 and the next 4242-2, even if the first is gone.
std::unique_ptr<StatusIcon> GtkStatusIcons::show(StatusIconOptions options, Activated activated,
                                                 Chosen chosen) {
  GDBusConnection* bus = sessionBus();
  if (!bus) return nullptr;
  // The name the protocol gives items: the process and a number of its own.
  std::string busName = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" +
                        std::to_string(++shownCount_);
  return std::make_unique<StatusNotifierItem>(bus, std::move(busName), std::move(options),
                                              std::move(activated), std::move(chosen),
                                              noHostLogged_);
}

}  // namespace tavrin::platform::gtk
