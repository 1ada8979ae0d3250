/*
 * Maps each origin to its stored name and back by scanning one table, so the two directions agree
 * as long as every enumerator has a row there.
 */
#include "history/origin.hpp"

#include <array>
#include <utility>

namespace quorvane {

namespace {

constexpr std::array<std::pair<Origin, std::string_view>, 6> kNames{{
    {Origin::Typed, "typed"},
    {Origin::Outside, "outside"},
    {Origin::AiEdit, "ai-edit"},
    {Origin::LinkRewrite, "link-rewrite"},
    {Origin::Restore, "restore"},
    {Origin::Deleted, "deleted"},
}};

}  // namespace

std::string_view origin_name(Origin origin) {
    for (const auto& [value, name] : kNames) {
        if (value == origin) return name;
    }
    // Reached by a value without a row in the table, which would then read back as Typed.
    return "typed";
}

std::optional<Origin> origin_from_name(std::string_view name) {
    for (const auto& [value, known] : kNames) {
        if (known == name) return value;
    }
    return std::nullopt;
}

}  // namespace quorvane
