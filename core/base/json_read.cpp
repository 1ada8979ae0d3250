#include "base/json_read.hpp"

#include <new>
#include <string>
#include <vector>

namespace quorvane {

namespace {

constexpr int kNumberOverflow = 406;  // nlohmann's out_of_range id for a number beyond double

// "line L, column C" of the byte at `offset`, counted as nlohmann counts.
std::string line_and_column(std::string_view text, std::size_t offset) {
    std::size_t line = 1, column = 0;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// nlohmann's message without its "[json.exception...] " tag and without the
// "; last read: '...'" part, which quotes the input. What comes before that
// part is nlohmann's own wording.
std::string unquoted_description(const Json::exception& error) {
    std::string_view text = error.what();
    if (text.starts_with('[')) {
        if (const auto close = text.find("] "); close != std::string_view::npos) text.remove_prefix(close + 2);
    }
    if (const auto quoted = text.find("; last read:"); quoted != std::string_view::npos) {
        text = text.substr(0, quoted);
    }
    return std::string(text);
}

// Builds the value as nlohmann's own reader would (a repeated key keeps its
// place and takes the later value), refusing to open a container past the
// depth limit. The stack holds the open containers; only the innermost one
// grows, so pointers to the others stay valid.
class Builder {
public:
    explicit Builder(std::string_view text) : text_(text) {}

    bool null() { return add(Json(nullptr)) != nullptr; }
    bool boolean(bool value) { return add(Json(value)) != nullptr; }
    bool number_integer(Json::number_integer_t value) { return add(Json(value)) != nullptr; }
    bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)) != nullptr; }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return add(Json(value)) != nullptr; }
    bool string(Json::string_t& value) { return add(Json(std::move(value))) != nullptr; }
    bool binary(Json::binary_t& value) { return add(Json::binary(std::move(value))) != nullptr; }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool key(Json::string_t& name) {
        key_ = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t position, const std::string&, const Json::exception& error) {
        if (error.id == kNumberOverflow) {
            error_ = "number out of range at " + line_and_column(text_, position);
        } else {
            error_ = unquoted_description(error);
        }
        return false;
    }

    Result<Json> take(bool read) {
        if (!read) return fail(error_.empty() ? "could not be read" : std::move(error_));
        return std::move(root_);
    }

private:
    Json* add(Json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        Json& slot = parent[key_];
        slot = std::move(value);
        return &slot;
    }

    bool open(Json container) {
        if (open_.size() >= kMaxJsonDepth) {
            error_ = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
            return false;
        }
        open_.push_back(add(std::move(container)));
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    std::string_view text_;
    Json root_;
    std::vector<Json*> open_;
    Json::string_t key_;
    std::string error_;
};

}  // namespace

Result<Json> read_json(std::string_view text) {
    try {
        Builder builder(text);
        const bool read = Json::sax_parse(text.begin(), text.end(), &builder);
        return builder.take(read);
    } catch (const std::bad_alloc&) {
        return fail(ErrorKind::TooLarge, "too large to read");
    } catch (...) {
        // The reader reports through the builder; anything else is unexpected,
        // and its message may quote the text.
        return fail("could not be read");
    }
}

}  // namespace quorvane
