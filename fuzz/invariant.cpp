/*
 * Prints the failed rule to stderr and aborts, so broken() never returns.
 */
#include "invariant.hpp"

#include <cstdio>
#include <cstdlib>

namespace quorvane::fuzz {

void broken(const std::string& what) {
    std::fprintf(stderr, "\n*** invariant broken: %s\n", what.c_str());
    std::abort();
}

}  // namespace quorvane::fuzz
