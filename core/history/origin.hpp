#pragma once
// Why a version of a note was recorded. The names are stored in the history
// database and will be read by the page, so they never change once released.
#include <optional>
#include <string_view>

namespace quorvane {

enum class Origin {
    Typed,        // saved from the editor
    Outside,      // another program changed the file
    AiEdit,       // an AI edit proposal was accepted
    LinkRewrite,  // links were rewritten after a rename
    Restore,      // an older version was restored
    Deleted,      // the file's last text, as it was deleted
};

// "typed", "outside", "ai-edit", "link-rewrite", "restore", "deleted".
std::string_view origin_name(Origin origin);
std::optional<Origin> origin_from_name(std::string_view name);

}  // namespace quorvane
