#include "vault/wiki_links.hpp"

#include <algorithm>
#include <array>

#include "vault/page_text.hpp"

namespace quorvane {

namespace {

std::string_view last_segment(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}


}  // namespace

std::vector<WikiLinkMatch> find_wiki_links(std::string_view text) {
    std::vector<WikiLinkMatch> links;
    std::size_t at = text.find("[[");
    while (at != std::string_view::npos) {
        // The target is the longest run without "]" or "|"; a shorter one could
        // never be followed by "|" or "]]", so no other split can match.
        const std::size_t target_from = at + 2;
        std::size_t i = target_from;
        while (i < text.size() && text[i] != ']' && text[i] != '|') ++i;
        std::size_t end = std::string_view::npos;
        std::size_t bar = std::string_view::npos;
        if (i > target_from && i < text.size()) {
            if (text.compare(i, 2, "]]") == 0) {
                end = i + 2;
            } else if (text[i] == '|') {
                std::size_t j = i + 1;
                while (j < text.size() && text[j] != ']') ++j;
                if (j > i + 1 && text.compare(j, 2, "]]") == 0) {
                    end = j + 2;
                    bar = i;
                }
            }
        }
        if (end == std::string_view::npos) {
            at = text.find("[[", at + 1);
            continue;
        }
        auto written = text.substr(target_from, i - target_from);
        if (bar != std::string_view::npos && written.ends_with('\\')) {
            // [[Note\\|label]]: a pipe escaped inside a markdown table.
            written.remove_suffix(1);
            --bar;
        }
        links.push_back({at, end, js_trim(written), bar});
        at = text.find("[[", end);
    }
    return links;
}

std::vector<std::string_view> find_tags(std::string_view text) {
    std::vector<std::string_view> tags;
    for_each_tag(text, [&](std::string_view tag) { tags.push_back(tag); });
    return tags;
}

SplitTarget split_anchor(std::string_view target) {
    const auto hash = target.find('#');
    if (hash == std::string_view::npos) return {target, {}};
    return {target.substr(0, hash), target.substr(hash)};
}

std::string_view strip_extension(std::string_view path) {
    const auto dot = path.rfind('.');
    return dot != std::string_view::npos && dot + 1 < path.size() ? path.substr(0, dot) : path;
}

bool is_text_path(std::string_view path) {
    static constexpr std::array<std::string_view, 12> kNotText = {
        "png", "jpg", "jpeg", "gif", "webp", "svg", "ico", "pdf", "zip", "woff", "woff2", "ttf"};
    const auto name = last_segment(path);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return true;
    const auto extension = name.substr(dot + 1);
    const std::string lower = js_lower(extension);
    return std::find(kNotText.begin(), kNotText.end(), lower) == kNotText.end();
}

bool is_rewritten_path(std::string_view path) {
    static constexpr std::array<std::string_view, 21> kRewritten = {
        ".md", ".txt", ".cfm", ".cfc", ".sql", ".json", ".js", ".ts", ".tsx", ".jsx", ".html",
        ".css", ".yaml", ".yml", ".xml", ".sh", ".py", ".rb", ".php", ".csv", ".log"};
    const std::string lower = js_lower(path);
    return std::any_of(kRewritten.begin(), kRewritten.end(),
                       [&](std::string_view ext) { return std::string_view(lower).ends_with(ext); });
}

WikiResolver::WikiResolver(std::vector<std::string> files) : files_(std::move(files)) {
    const auto count = files_.size();
    exact_.reserve(count);
    without_extension_.reserve(count);
    by_name_.reserve(count);
    by_stem_.reserve(count);
    lower_.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        lower_.push_back(js_lower(files_[i]));
        const std::string_view view(lower_.back());
        const auto name = last_segment(view);
        // emplace keeps the first file of the list for each key.
        exact_.emplace(view, i);
        without_extension_.emplace(std::string(strip_extension(view)), i);
        by_name_.emplace(std::string(name), i);
        by_stem_.emplace(std::string(strip_extension(name)), i);
        all_by_stem_[std::string(strip_extension(name))].push_back(i);
        const auto dot = view.rfind('.');
        if (dot != std::string_view::npos && dot < view.size() - name.size()) odd_.push_back(i);
    }
}

std::string resolution_key(std::string_view target) {
    std::string t = js_lower(js_trim(target));
    std::replace(t.begin(), t.end(), '\\', '/');
    return t;
}

WikiResolver::Resolved WikiResolver::resolve_link(std::string_view target, std::optional<std::uint32_t> from) const {
    if (auto whole = resolve_whole(target); whole || target.find('#') == std::string_view::npos) return {whole, target, {}};
    const auto [note, anchor] = split_anchor(target);
    if (js_trim(note).empty()) return {from, note, anchor};
    return {resolve_whole(note), note, anchor};
}

std::optional<std::uint32_t> WikiResolver::resolve_whole(std::string_view target) const {
    const std::string t = resolution_key(target);
    if (t.empty()) return std::nullopt;
    const auto look = [](const Table& table, std::string_view key) -> std::optional<std::uint32_t> {
        const auto found = table.find(key);
        return found == table.end() ? std::nullopt : std::optional(found->second);
    };
    if (auto hit = look(exact_, t)) return hit;
    if (auto hit = look(without_extension_, t)) return hit;
    const auto n = last_segment(std::string_view(t));
    if (t.find('/') != std::string::npos) {
        // A path ending in "/" and the target, with or without its extension: such a
        // path has the target's name or stem as its stem, or its last dot in a folder name.
        const std::string suffix = '/' + t;
        std::optional<std::uint32_t> ending;
        const auto consider = [&](std::uint32_t i) {
            if (ending && *ending <= i) return;
            const std::string_view path(lower_[i]);
            if (path.ends_with(suffix) || strip_extension(path).ends_with(suffix)) ending = i;
        };
        for (const auto key : {strip_extension(n), n}) {
            const auto bucket = all_by_stem_.find(key);
            if (bucket != all_by_stem_.end()) {
                for (const auto i : bucket->second) consider(i);
            }
        }
        for (const auto i : odd_) consider(i);
        if (ending) return ending;
    }
    if (auto hit = look(by_name_, n)) return hit;
    if (auto hit = look(by_stem_, n)) return hit;
    return look(by_stem_, strip_extension(n));
}

TargetFilter::TargetFilter(const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        const std::string lower = js_lower(path);
        const std::string_view view(lower);
        const auto name = last_segment(view);
        names_.emplace(name);
        names_.emplace(strip_extension(name));
        const auto dot = view.rfind('.');
        if (dot != std::string_view::npos && dot < view.size() - name.size()) odd_.emplace_back(strip_extension(view));
    }
}

bool TargetFilter::admits_whole(std::string_view target) const {
    const std::string t = resolution_key(target);
    const auto n = last_segment(std::string_view(t));
    if (names_.contains(n) || names_.contains(strip_extension(n))) return true;
    const std::string suffix = '/' + t;
    return std::any_of(odd_.begin(), odd_.end(), [&](const std::string& odd) { return odd == t || odd.ends_with(suffix); });
}

bool TargetFilter::admits(std::string_view target) const {
    if (admits_whole(target)) return true;
    const auto [note, anchor] = split_anchor(target);
    return !anchor.empty() && !js_trim(note).empty() && admits_whole(note);
}

std::optional<std::string> MovedItem::new_location(std::string_view path) const {
    if (path == from) return to;
    if (is_folder && path.size() > from.size() && path.starts_with(from) && path[from.size()] == '/') {
        return to + std::string(path.substr(from.size()));
    }
    return std::nullopt;
}

MovedItem moved_item(std::string from, std::string to, const std::vector<std::string>& files) {
    const std::string prefix = from + '/';
    const bool listed = std::find(files.begin(), files.end(), from) != files.end();
    const bool holds_files = std::any_of(files.begin(), files.end(), [&](const std::string& f) { return f.starts_with(prefix); });
    const bool is_folder = holds_files || (!listed && from.find('.') == std::string::npos);
    return {std::move(from), std::move(to), is_folder};
}

std::optional<std::string> rewrite_links_in(std::string_view text, const WikiResolver& resolver, const MovedItem& moved,
                                            const TargetFilter* filter) {
    const auto links = find_wiki_links(text);
    std::string out;
    std::size_t copied = 0;
    bool changed = false;
    for (const auto& link : links) {
        if (filter && !filter->admits(link.target)) continue;
        // Without the file it is in, [[#Heading]] resolves to nothing: it stays with its own note.
        const auto [resolved, note, anchor] = resolver.resolve_link(link.target);
        if (!resolved) continue;
        const std::string& path = resolver.files()[*resolved];
        const auto location = moved.new_location(path);
        if (!location) continue;
        const auto stripped = strip_extension(*location);
        const bool qualified = js_trim(note).find('/') != std::string_view::npos;
        const auto new_target = qualified ? stripped : last_segment(stripped);
        out.append(text.substr(copied, link.begin - copied));
        out += "[[";
        out.append(new_target);
        out.append(anchor);
        if (link.bar != std::string_view::npos) out.append(text.substr(link.bar, link.end - link.bar));
        else out += "]]";
        copied = link.end;
        changed = true;
    }
    if (!changed) return std::nullopt;
    out.append(text.substr(copied));
    if (out == text) return std::nullopt;
    return out;
}

}  // namespace quorvane
