#pragma once
// The command table over a scratch vault with both providers pointed at one
// loopback fake: the setting every AI command test starts from.
#include <gtest/gtest.h>

#include "fake_provider.hpp"
#include "run/command_table.hpp"
#include "temp_dir.hpp"

namespace quorvane::testing {

class ProviderCommandsTest : public ::testing::Test {
protected:
    TempDir dir;
    VaultState state{dir.path()};
    CommandContext context{state, {}};
    FakeProvider provider;
    ScopedEnv anthropic_host{"QUORVANE_ANTHROPIC_BASE_URL", provider.base_url()};
    ScopedEnv openai_host{"QUORVANE_OPENAI_BASE_URL", provider.base_url()};
};

}  // namespace quorvane::testing
