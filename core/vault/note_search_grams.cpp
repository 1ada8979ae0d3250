#include "vault/note_search_grams.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace quorvane {

namespace {

constexpr std::size_t kRun = 3;
// About four bits per distinct run (one to two in eight set): a six-letter
// query's four runs then pass a note without them about once in a thousand.
constexpr std::size_t kBitsPerRun = 4;
constexpr std::size_t kFewestBits = 64;
constexpr std::size_t kMostBits = std::size_t{1} << 19;  // 64 KB for the longest notes

std::uint32_t run_at(const char* at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(at[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(at[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(at[2])) << 16;
}

// The run's bit among 2^`log_bits`: the top bits of a multiplicative hash.
std::uint32_t bit_of(std::uint32_t run, unsigned log_bits) {
    return static_cast<std::uint32_t>(run * 0x9E3779B1u) >> (32 - log_bits);
}

}  // namespace

std::string gram_sketch(std::string_view lower_text) {
    std::vector<std::uint32_t> runs;
    if (lower_text.size() >= kRun) {
        runs.reserve(lower_text.size() - kRun + 1);
        for (std::size_t i = 0; i + kRun <= lower_text.size(); ++i) runs.push_back(run_at(lower_text.data() + i));
        std::sort(runs.begin(), runs.end());
        runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
    }
    const std::size_t bits = std::clamp(std::bit_ceil(runs.size() * kBitsPerRun), kFewestBits, kMostBits);
    const auto log_bits = static_cast<unsigned>(std::countr_zero(bits));
    std::string sketch(bits / 8, '\0');
    for (const auto run : runs) {
        const auto bit = bit_of(run, log_bits);
        sketch[bit >> 3] = static_cast<char>(static_cast<unsigned char>(sketch[bit >> 3]) | (1u << (bit & 7)));
    }
    return sketch;
}

bool sketch_may_hold(std::string_view sketch, std::string_view wanted) {
    if (wanted.size() < kRun || sketch.empty() || !std::has_single_bit(sketch.size())) return true;
    const auto log_bits = static_cast<unsigned>(std::countr_zero(sketch.size() * 8));
    for (std::size_t i = 0; i + kRun <= wanted.size(); ++i) {
        const auto bit = bit_of(run_at(wanted.data() + i), log_bits);
        if (!(static_cast<unsigned char>(sketch[bit >> 3]) & (1u << (bit & 7)))) return false;
    }
    return true;
}

}  // namespace quorvane
