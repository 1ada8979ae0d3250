/*
 * Derives both record paths from the vault's history database path by swapping its extension, so
 * they share its folder and stem.
 */
#include "run/operation_records.hpp"

#include "history/history_location.hpp"
#include "run/launch_paths.hpp"

namespace quorvane {

namespace {

std::filesystem::path beside_history(const std::filesystem::path& root, const char* extension) {
    auto path = history_database_path(std::filesystem::path(resolved_data_dir()), root);
    // Only the last extension is replaced; the two callers must pass different ones, or their
    // records would collide.
    path.replace_extension(extension);
    return path;
}

}  // namespace

std::filesystem::path move_record_path(const std::filesystem::path& root) { return beside_history(root, ".move"); }

std::filesystem::path preview_record_path(const std::filesystem::path& root) { return beside_history(root, ".preview"); }

}  // namespace quorvane
