// Registered tests run with all three of the user's folders pointed at the build's scratch
// folders, so that no test writes a journal, a report or a setting into the user's own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : value;
}

TEST(ScratchFolders, EveryUserFolderIsTheBuildsOwn) {
    // Run by hand, outside CTest, the environment is the caller's.
    if (Variable("XDG_STATE_HOME") != DLN7W_TEST_STATE)
        GTEST_SKIP() << "not run by CTest";
    EXPECT_EQ(Variable("XDG_DATA_HOME"), DLN7W_TEST_DATA);
    EXPECT_EQ(Variable("XDG_CONFIG_HOME"), DLN7W_TEST_CONFIG);
}

}  // namespace
