#pragma once
#include <string>

namespace quorvane::fuzz {

// Reports a broken invariant and aborts, so that libFuzzer keeps the input.
[[noreturn]] void broken(const std::string& what);

}  // namespace quorvane::fuzz
