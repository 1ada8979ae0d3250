/*
 * Carries a folder choice from a worker thread to the main loop and back. The worker queues a
 * request and sleeps on its future; the response handler fulfils the promise. Waiting on the main
 * thread would block the loop that shows the dialog.
 */
#include "run/folder_picker.hpp"

#include <future>
#include <memory>

#include "run/gobject_ptr.hpp"

namespace quorvane {

namespace {

struct PickRequest {
    GtkWindow* parent;
    std::promise<std::optional<std::string>> answer;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Takes back the request released by the worker, freeing it on return.
    std::unique_ptr<PickRequest> request(static_cast<PickRequest*>(data));
    std::optional<std::string> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        GCharPtr path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
        if (path) chosen = path.get();
    }
    request->answer.set_value(std::move(chosen));
    // Drops the reference from creation, which no window holds for a native dialog.
    g_object_unref(dialog);
}

gboolean show_dialog(gpointer data) {
    auto* request = static_cast<PickRequest*>(data);
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        "Choose vault folder", request->parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), request);
    // Never gtk_dialog_run: the main loop must keep answering other commands.
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    return G_SOURCE_REMOVE;
}

}  // namespace

std::optional<std::string> pick_folder_blocking(GtkWindow* parent) {
    auto request = std::make_unique<PickRequest>();
    request->parent = parent;
    // Taken before the release: afterwards the main thread may free the request at any moment.
    auto answer = request->answer.get_future();
    g_idle_add(show_dialog, request.release());
    return answer.get();
}

}  // namespace quorvane
