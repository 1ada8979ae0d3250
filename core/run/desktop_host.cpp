#include "run/desktop_host.hpp"

#include <fcntl.h>
#include <jsc/jsc.h>
#include <unistd.h>

#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "run/bridge_message.hpp"
#include "run/bridge_script.hpp"
#include "run/folder_picker.hpp"
#include "run/gobject_ptr.hpp"
#include "run/launch_paths.hpp"
#include "run/navigation_policy.hpp"
#include "run/scheme_handlers.hpp"
#include "index/vault_index.hpp"
#include "run/command_lanes.hpp"
#include "run/history_keeper.hpp"
#include "run/serial_worker.hpp"
#include "run/version.hpp"
#include "run/window_record.hpp"
#include "run/window_system.hpp"

namespace quorvane {

namespace {

constexpr int kWidth = 1280, kHeight = 800, kMinWidth = 800, kMinHeight = 560;
constexpr GdkRGBA kBackground = {22 / 255.0, 23 / 255.0, 27 / 255.0, 1.0};
constexpr const char* kChannel = "quorvane";
// A resize by dragging sends a configure event per frame: the record is
// written once the window has been still this long.
constexpr guint kSaveDelayMs = 500;

// One appending write per call, so lines from two threads never interleave.
void append_lines(const std::string& file_name, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    const int fd = ::open(file_name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (::write(fd, text.data(), text.size()) < 0) { /* a test hook: nothing to tell anyone */ }
    ::close(fd);
}

// Compositing with GL pays off only on a GPU. Without one (a virtual machine, a remote
// or virtual display) GL runs in software and every frame composites the whole window
// in it: scrolling the vault tree took twice as long per frame as painting directly.
// "QUORVANE_COMPOSITING=gpu|software" overrides the guess.
WebKitHardwareAccelerationPolicy compositing_policy() {
    if (const char* chosen = std::getenv("QUORVANE_COMPOSITING")) {
        if (std::strcmp(chosen, "gpu") == 0) return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
        if (std::strcmp(chosen, "software") == 0) return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().rfind("renderD", 0) == 0) return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    }
    return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

}  // namespace

struct DesktopHost::Impl {
    Impl(GtkApplication* app, VaultState& vault_state, HostOptions host_options)
        : application(app), state(vault_state), options(host_options), command_context{vault_state, {}} {}

    GtkApplication* application;
    VaultState& state;
    HostOptions options;
    CommandContext command_context;
    GtkWidget* window = nullptr;  // owned by GTK once shown
    bool shown = false;
    // Shared with the worker that empties it, which may outlive the host at exit.
    std::shared_ptr<OpenedPaths> opened = std::make_shared<OpenedPaths>();

    // The window's normal geometry as it is now, and as last handed to the disk thread.
    std::string record_path = window_record_path();
    WindowRecord record;
    WindowRecord saved_record;
    bool places_windows = false;  // X11: a window's position can be read and set
    guint save_timer = 0;
    // QUORVANE_LOG_OPENED, for tests: a file that gets a line per path queued and taken.
    std::string opened_log;
    WebKitWebView* view = nullptr;
    GObjectPtr<WebKitWebContext> context;
    GObjectPtr<WebKitUserContentManager> content;
    // Told by the disk thread of every change; declared before it so it outlives that thread.
    std::unique_ptr<VaultIndex> index;
    // Used only by the disk thread; declared first so it outlives that thread.
    std::unique_ptr<HistoryKeeper> history;
    std::unique_ptr<SerialWorker> disk;  // serial commands, one after another
    std::unique_ptr<CommandLanes> lanes;  // where each command runs; after `disk`, so it goes first
    bool page_loaded = false;  // the page's first load has committed

    // The last button press on the page, which a window drag starts from.
    struct {
        guint button = 0;
        gint x_root = 0, y_root = 0;
        guint32 time = 0;
    } last_press;

    void build();
    void restore_geometry();
    void note_geometry();
    void schedule_save();
    void save_now();
    void on_message(JSCValue* message, WebKitScriptMessageReply* reply);
    void window_action(const std::string& action);
    bool page_is_ours() const {
        const gchar* uri = webkit_web_view_get_uri(view);
        return uri && g_str_has_prefix(uri, "quorvane://app/");
    }
};

namespace {

struct ReplyUnref {
    void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};

// The page's promise for one call, held until the answer is ready; released
// on the main thread only.
struct PendingReply {
    std::unique_ptr<WebKitScriptMessageReply, ReplyUnref> reply;
    GObjectPtr<JSCContext> js;

    PendingReply(WebKitScriptMessageReply* message_reply, JSCContext* context)
        : reply(webkit_script_message_reply_ref(message_reply)), js(JSC_CONTEXT(g_object_ref(context))) {}
};


void reply_with(WebKitScriptMessageReply* reply, JSCContext* js, const CommandResult& result) {
    if (result) {
        GObjectPtr<JSCValue> value(jsc_value_new_string(js, result->text.c_str()));
        webkit_script_message_reply_return_value(reply, value.get());
    } else {
        webkit_script_message_reply_return_error_message(reply, bridge_error_reply(result.error()).c_str());
    }
}

gboolean on_message_received(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer data) {
    // Nothing may escape into GTK's C code: that would end the process. Reading
    // a message throws nothing; this is for a failed allocation.
    try {
        static_cast<DesktopHost::Impl*>(data)->on_message(message, reply);
    } catch (...) {
        webkit_script_message_reply_return_error_message(reply, "The bridge could not take this message");
    }
    return TRUE;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* host = static_cast<DesktopHost::Impl*>(data);
    host->last_press = {event->button, static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                        event->time};
    return FALSE;  // the page still gets the click
}

void open_outside(GtkWidget* window, const char* uri) {
    // The desktop's launcher, with the address as data: no shell involved.
    GError* error = nullptr;
    if (!gtk_show_uri_on_window(GTK_WINDOW(window), uri, GDK_CURRENT_TIME, &error) && error) {
        g_error_free(error);
    }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    auto* host = static_cast<DesktopHost::Impl*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;  // responses: the default handling
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const WebKitNavigationType cause = webkit_navigation_action_get_navigation_type(action);
    // WebKitGTK does not say which frame a navigation is for, so the rules hold for frames too.
    const NavigationRequest request{
        .target = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? NavigationTarget::NewWindow
                                                                          : NavigationTarget::View,
        .uri = uri ? std::string_view(uri) : std::string_view(),
        .page_loaded = host->page_loaded,
        .by_link = cause == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED || cause == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED ||
                   cause == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED,
        .user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE,
    };
    switch (decide_navigation(request)) {
        case NavigationVerdict::Load:
            webkit_policy_decision_use(decision);
            return TRUE;
        case NavigationVerdict::OpenOutside:
            open_outside(host->window, uri);
            break;
        case NavigationVerdict::Refuse:
            break;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // From here on the page is in place, and nothing may replace it.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<DesktopHost::Impl*>(data)->page_loaded = true;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;  // the page never opens windows
}

void on_view_close(WebKitWebView*, gpointer data) {
    auto* host = static_cast<DesktopHost::Impl*>(data);
    if (host->window) gtk_widget_destroy(host->window);
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<DesktopHost::Impl*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, kProductName);
    webkit_application_info_set_version(info, 0, 2, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

// The window's close button goes through the page first: with unsaved
// edits it asks, and closes later through the "close" window action. A page
// that cannot answer (not loaded, crashed) never keeps the window open.
void on_close_answer(GObject* view, GAsyncResult* result, gpointer data) {
    auto* host = static_cast<DesktopHost::Impl*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    const bool page_keeps_window = value && jsc_value_is_boolean(value) && !jsc_value_to_boolean(value);
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
    if (!page_keeps_window && host->window) gtk_widget_destroy(host->window);
}

gboolean on_window_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* host = static_cast<DesktopHost::Impl*>(data);
    if (!host->view || !host->page_is_ours()) return FALSE;
    webkit_web_view_evaluate_javascript(
        host->view, "typeof window.__QUORVANE_ON_CLOSE__ === 'function' ? window.__QUORVANE_ON_CLOSE__() !== false : true",
        -1, nullptr, nullptr, nullptr, on_close_answer, host);
    return TRUE;
}

void on_window_destroy(GtkWidget*, gpointer data) {
    auto* host = static_cast<DesktopHost::Impl*>(data);
    if (host->save_timer) g_source_remove(std::exchange(host->save_timer, 0));
    host->save_now();
    host->window = nullptr;
    g_application_quit(G_APPLICATION(host->application));
}

gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
    static_cast<DesktopHost::Impl*>(data)->note_geometry();
    return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* host = static_cast<DesktopHost::Impl*>(data);
    if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) {
        host->record.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
        host->schedule_save();
    }
    return FALSE;
}

}  // namespace

void DesktopHost::Impl::restore_geometry() {
    const WindowRecord defaults{{kWidth, kHeight}, std::nullopt, false};
    WindowRecord remembered = load_window_record(record_path, defaults);
    GdkDisplay* display = gtk_widget_get_display(window);
    places_windows = window_system_places_windows(display);
    if (!places_windows) remembered.position.reset();
    std::vector<WindowRect> work_areas;
    std::size_t primary = 0;
    GdkMonitor* primary_monitor = gdk_display_get_primary_monitor(display);
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle area{};
        gdk_monitor_get_workarea(monitor, &area);
        if (monitor == primary_monitor) primary = work_areas.size();
        work_areas.push_back({area.x, area.y, area.width, area.height});
    }
    record = fit_window_record(remembered, work_areas, primary, {kMinWidth, kMinHeight});
    saved_record = record;
    gtk_window_set_default_size(GTK_WINDOW(window), record.size.width, record.size.height);
    if (record.position) gtk_window_move(GTK_WINDOW(window), record.position->x, record.position->y);
    if (record.maximized) gtk_window_maximize(GTK_WINDOW(window));
}

void DesktopHost::Impl::note_geometry() {
    if (!window) return;
    // Only the normal geometry is kept: unmaximising goes back to it.
    GdkWindow* surface = gtk_widget_get_window(window);
    const GdkWindowState now = surface ? gdk_window_get_state(surface) : GdkWindowState{};
    if (now & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED)) return;
    gtk_window_get_size(GTK_WINDOW(window), &record.size.width, &record.size.height);
    if (places_windows) {
        WindowPoint at;
        gtk_window_get_position(GTK_WINDOW(window), &at.x, &at.y);
        record.position = at;
    }
    schedule_save();
}

void DesktopHost::Impl::schedule_save() {
    if (save_timer) g_source_remove(save_timer);
    save_timer = g_timeout_add(kSaveDelayMs, [](gpointer data) -> gboolean {
        auto* host = static_cast<DesktopHost::Impl*>(data);
        host->save_timer = 0;
        host->save_now();
        return G_SOURCE_REMOVE;
    }, this);
}

void DesktopHost::Impl::save_now() {
    if (record == saved_record || !disk) return;
    saved_record = record;
    // A record that cannot be written only means the defaults next time.
    disk->post([path = record_path, record = record]() -> SerialWorker::Answer {
        (void)save_window_record(path, record);
        return {};
    });
}

void DesktopHost::Impl::window_action(const std::string& action) {
    if (!window) return;
    if (action == "startDrag" && last_press.button != 0) {
        gtk_window_begin_move_drag(GTK_WINDOW(window), static_cast<gint>(last_press.button), last_press.x_root,
                                   last_press.y_root, last_press.time);
    } else if (action == "close") {
        gtk_widget_destroy(window);
    } else if (action == "toggleMaximize") {
        if (gtk_window_is_maximized(GTK_WINDOW(window))) gtk_window_unmaximize(GTK_WINDOW(window));
        else gtk_window_maximize(GTK_WINDOW(window));
    }
}

void DesktopHost::Impl::on_message(JSCValue* message, WebKitScriptMessageReply* reply) {
    JSCContext* js = jsc_value_get_context(message);
    // Only our own page holds the bridge; anything else is answered with a refusal.
    if (!page_is_ours()) {
        webkit_script_message_reply_return_error_message(reply, "Refused: only Quorvane's own page may call commands");
        return;
    }
    // The bridge script always sends text; anything else did not come from it.
    if (!jsc_value_is_string(message)) {
        webkit_script_message_reply_return_error_message(reply, kMalformedMessage);
        return;
    }
    GCharPtr text(jsc_value_to_string(message));
    auto read = read_bridge_message(text.get());
    if (!read) {
        webkit_script_message_reply_return_error_message(reply, read.error().message.c_str());
        return;
    }
    if (const auto* action = std::get_if<WindowAction>(&*read)) {
        window_action(action->action);
        reply_with(reply, js, json_text(nullptr));
        return;
    }
    auto& [command_name, args] = std::get<CommandCall>(*read);
    if (auto refused = command_table().refusal(command_name, args)) {
        webkit_script_message_reply_return_error_message(reply, refused->c_str());
        return;
    }
    const CommandSpec* command = command_table().find(command_name);
    lanes->submit(*command, std::move(args), [pending = PendingReply(reply, js)](CommandResult result) {
        reply_with(pending.reply.get(), pending.js.get(), result);
    });
}

void DesktopHost::Impl::build() {
    const std::string data_dir = std::string(g_get_user_data_dir()) + "/quorvane";
    const std::string cache_dir = std::string(g_get_user_cache_dir()) + "/quorvane";
    GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
    context.reset(webkit_web_context_new_with_website_data_manager(data.get()));
    register_page_scheme(context.get());
    register_vault_scheme(context.get(), state);
    if (options.automation) {
        webkit_web_context_set_automation_allowed(context.get(), TRUE);
        g_signal_connect(context.get(), "automation-started", G_CALLBACK(on_automation_started), this);
    }

    content.reset(webkit_user_content_manager_new());
    webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), kChannel, nullptr);
    g_signal_connect(content.get(), "script-message-with-reply-received::quorvane", G_CALLBACK(on_message_received),
                     this);
    WebKitUserScript* bridge = webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), bridge);
    webkit_user_script_unref(bridge);

    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
        "enable-write-console-messages-to-stdout", TRUE, "hardware-acceleration-policy", compositing_policy(), nullptr);
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager",
                                        content.get(), "settings", settings, "is-controlled-by-automation",
                                        options.automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    webkit_web_view_set_background_color(view, &kBackground);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), this);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), this);

    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), kProductName);
    GdkGeometry minimum{};
    minimum.min_width = kMinWidth;
    minimum.min_height = kMinHeight;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &minimum, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
    restore_geometry();
    GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
    gtk_css_provider_load_from_data(css.get(), "window { background-color: #16171B; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    if (GdkPixbuf* icon = gdk_pixbuf_new_from_resource("/com/quorvane/app/icon.png", nullptr)) {
        gtk_window_set_icon(GTK_WINDOW(window), icon);
        g_object_unref(icon);
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "delete-event", G_CALLBACK(on_window_delete), this);
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), this);
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), this);
    gtk_application_add_window(application, GTK_WINDOW(window));

    history = std::make_unique<HistoryKeeper>(resolved_data_dir());
    command_context.history = history.get();
    index = std::make_unique<VaultIndex>(state, VaultIndex::Options{.data_dir = resolved_data_dir()});
    command_context.index = index.get();
    disk = std::make_unique<SerialWorker>();
    // The history's upkeep waits for a quiet moment, and gives way to the next command.
    disk->set_idle_work(std::chrono::seconds(2), [keeper = history.get()](const std::function<bool()>& interrupted) {
        return keeper->idle_work(interrupted);
    });
    lanes = std::make_unique<CommandLanes>(*disk, command_context);
    GtkWindow* parent = GTK_WINDOW(window);
    command_context.pick_folder = [this, parent]() -> std::optional<std::string> {
        return window ? pick_folder_blocking(parent) : std::nullopt;
    };
    if (const char* log = std::getenv("QUORVANE_LOG_OPENED")) opened_log = log;
    command_context.take_opened_paths = [opened = opened, log = opened_log] {
        auto paths = opened->take();
        if (!log.empty() && !paths.empty()) {
            std::vector<std::string> lines;
            for (const auto& path : paths) lines.push_back(std::string("taken\t") + opened_kind_name(opened_kind(path)) + "\t" + path);
            append_lines(log, lines);
        }
        return paths;
    };
    command_context.was_opened = [opened = opened](const std::string& path) { return opened->was_handed_over(path); };
    webkit_web_view_load_uri(view, kPageUrl);
}

DesktopHost::DesktopHost(GtkApplication* application, VaultState& state, HostOptions options)
    : impl_(std::make_unique<Impl>(application, state, options)) {
    impl_->build();
}

DesktopHost::~DesktopHost() {
    if (impl_->save_timer) g_source_remove(impl_->save_timer);
    // Disk commands already queued still run (a queued write is the user's
    // text); their answers have no page left to go to.
    // Background commands are not waited for: a folder picker or a provider
    // call may still be waiting, and the window is already gone.
    impl_->lanes.reset();
    impl_->disk.reset();
}

void DesktopHost::present() {
    GtkWidget* window = impl_->window;
    if (!window) return;
    if (!impl_->shown) {
        impl_->shown = true;
        gtk_widget_show_all(window);
        return;
    }
    // A window manager may refuse to raise a window for a request without a
    // time; the server's own clock says "now" in its terms.
    gtk_window_present_with_time(GTK_WINDOW(window), window_system_now(gtk_widget_get_window(window)));
}

void DesktopHost::open(const std::vector<std::string>& absolute_paths) {
    for (const auto& path : absolute_paths) impl_->opened->push(path);
    if (!impl_->opened_log.empty() && !absolute_paths.empty()) {
        std::vector<std::string> lines;
        for (const auto& path : absolute_paths) lines.push_back("opened\t" + path);
        impl_->disk->post([log = impl_->opened_log, lines = std::move(lines)]() -> SerialWorker::Answer {
            append_lines(log, lines);
            return {};
        });
    }
    // A page still loading takes the queue when it starts; a window not shown yet is shown by the launch.
    if (!absolute_paths.empty() && impl_->page_loaded) emit("open-requested", "null");
    if (impl_->shown) present();
}

void DesktopHost::emit(const std::string& event, const std::string& payload_json) {
    if (!impl_->view || !impl_->page_is_ours()) return;
    std::string script = "window.__QUORVANE_EMIT__ && window.__QUORVANE_EMIT__(";
    append_json_string(script, event);
    script += "," + payload_json + ")";
    webkit_web_view_evaluate_javascript(impl_->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

namespace {

struct PendingEvent {
    DesktopHost* host;
    std::string event;
    std::string payload_json;
};

}  // namespace

void DesktopHost::vault_changed_outside(const SeenPaths& seen) {
    if (!impl_->index) return;
    if (seen.everything) impl_->index->note_changed();
    else impl_->index->note_paths(seen.files, seen.folders);
}

void DesktopHost::emit_from_any_thread(std::string event, std::string payload_json) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            const auto* pending = static_cast<PendingEvent*>(data);
            pending->host->emit(pending->event, pending->payload_json);
            return G_SOURCE_REMOVE;
        },
        std::make_unique<PendingEvent>(this, std::move(event), std::move(payload_json)).release(),
        [](gpointer data) { std::unique_ptr<PendingEvent> done(static_cast<PendingEvent*>(data)); });
}

}  // namespace quorvane
