/*
 * Hashes note text with SHA-256 and packs and unpacks it with zlib. Deflating and inflating are a
 * matched pair: the dictionary used for the first has to be given to the second, and the caller
 * has to remember the length of the text, which inflating uses both to size its buffer and to
 * check the outcome.
 */
#include "history/content_codec.hpp"

#include <glib.h>
#include <zlib.h>

#include <climits>
#include <memory>

namespace quorvane {

namespace {

struct ChecksumFree {
    void operator()(GChecksum* checksum) const { g_checksum_free(checksum); }
};

// The stream itself lives on the caller's stack; this releases only what zlib allocated inside it.
struct DeflateEnd {
    void operator()(z_stream* stream) const { deflateEnd(stream); }
};

struct InflateEnd {
    void operator()(z_stream* stream) const { inflateEnd(stream); }
};

Bytef* bytes(std::string_view text) { return reinterpret_cast<Bytef*>(const_cast<char*>(text.data())); }

}  // namespace

ContentHash content_hash(std::string_view text) {
    std::unique_ptr<GChecksum, ChecksumFree> checksum(g_checksum_new(G_CHECKSUM_SHA256));
    // GChecksum takes a signed length: feed a text larger than that in parts.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t part = std::min<std::size_t>(text.size() - at, 1u << 30);
        g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(text.data() + at), static_cast<gssize>(part));
        at += part;
    }
    ContentHash hash{};
    // Goes in as the room in the buffer and comes back as the bytes written; SHA-256 fills all 32.
    gsize length = hash.size();
    g_checksum_get_digest(checksum.get(), hash.data(), &length);
    return hash;
}

std::string hash_hex(const ContentHash& hash) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(hash.size() * 2);
    for (const auto byte : hash) {
        // High half first: 0xA3 gives "a3".
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 15]);
    }
    return hex;
}

std::string deflate_text(std::string_view text, std::string_view dictionary) {
    z_stream stream{};
    deflateInit(&stream, Z_DEFAULT_COMPRESSION);
    std::unique_ptr<z_stream, DeflateEnd> owner(&stream);
    if (!dictionary.empty()) {
        // Only the last 32 KB can be referred to; handing over more is wasted work.
        const std::size_t keep = std::min<std::size_t>(dictionary.size(), 32 * 1024);
        dictionary.remove_prefix(dictionary.size() - keep);
        deflateSetDictionary(&stream, bytes(dictionary), static_cast<uInt>(dictionary.size()));
    }
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size(), UINT_MAX));
    std::size_t at = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        const std::size_t part = std::min<std::size_t>(text.size() - at, 1u << 30);
        stream.next_in = bytes(text.substr(at, part));
        stream.avail_in = static_cast<uInt>(part);
        at += part;
        // Z_FINISH goes with the last part only, as it closes the stream: 1.5 GiB goes in as 1 GiB
        // with Z_NO_FLUSH and then 512 MiB with Z_FINISH. An empty text gets Z_FINISH on the first
        // call.
        rc = deflate(&stream, at == text.size() ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_ERROR || rc == Z_BUF_ERROR) break;
    }
    out.resize(stream.total_out);
    return out;
}

Result<std::string> inflate_text(std::string_view data, std::string_view dictionary, std::size_t size) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return fail("The decompressor could not start");
    std::unique_ptr<z_stream, InflateEnd> owner(&stream);
    if (!dictionary.empty()) {
        // Must cut exactly as deflate_text does. The stream carries a checksum of the dictionary
        // zlib was given, so a different cut would no longer match it and the text could not be
        // read back.
        dictionary.remove_prefix(dictionary.size() - std::min<std::size_t>(dictionary.size(), 32 * 1024));
    }
    std::string out(size, '\0');
    stream.next_in = bytes(data);
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&stream, Z_FINISH);
    // The first call stops with Z_NEED_DICT when the data was made with a dictionary. Data made
    // without one never asks, and a dictionary passed in is then ignored.
    if (rc == Z_NEED_DICT && !dictionary.empty()) {
        inflateSetDictionary(&stream, bytes(dictionary), static_cast<uInt>(dictionary.size()));
        rc = inflate(&stream, Z_FINISH);
    }
    // Text longer than size fills the buffer before the stream ends, and shorter text ends with
    // total_out below size; both are refused, as is a missing or wrong dictionary.
    if (rc != Z_STREAM_END || stream.total_out != size) {
        return fail("A stored version of the note is damaged: its text could not be decompressed");
    }
    return out;
}

}  // namespace quorvane
