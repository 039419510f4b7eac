/*
 * Feeds argument lists to ParsePanelOptions and checks the fields it fills in. The list starts
 * with the first option, without a program name. On success the parser returns true and the
 * options are ready to read; on bad input it returns false and leaves a message in the error
 * string. Nothing is started or opened by these tests.
 */
#include <gtest/gtest.h>

#include "panel/PanelOptions.h"

namespace dln7w::panel {
namespace {

TEST(PanelOptions, Parses) {
    struct Case {
        std::vector<std::string> args;
        std::vector<uint8_t> addresses;
        bool echo, quiet, machine, help;
        Language lang;
    };
    // An empty list gives one panel at address 0 and Russian texts. The first address given
    // replaces that default, and later ones add to it: "1,2" followed by 254 makes 1, 2, 254.
    // Asking for help is a successful parse, not an error.
    const Case cases[] = {
        {{}, {0}, false, false, false, false, Language::Russian},
        {{"--address", "7"}, {7}, false, false, false, false, Language::Russian},
        {{"--address", "1,2", "--address=254"},
         {1, 2, 254},
         false,
         false,
         false,
         false,
         Language::Russian},
        {{"--echo", "--quiet", "--machine", "--lang", "en"},
         {0},
         true,
         true,
         true,
         false,
         Language::English},
        {{"--lang=ru", "--help"}, {0}, false, false, false, true, Language::Russian},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        PanelOptions o;
        std::string error;
        ASSERT_TRUE(ParsePanelOptions(c.args, o, error)) << error;
        EXPECT_EQ(o.Addresses, c.addresses);
        EXPECT_EQ(o.Echo, c.echo);
        EXPECT_EQ(o.Quiet, c.quiet);
        EXPECT_EQ(o.Machine, c.machine);
        EXPECT_EQ(o.Help, c.help);
        EXPECT_EQ(o.Lang, c.lang);
    }
}

// The bus on an existing terminal, named by its full path in either spelling; without the
// option the panel makes a pty of its own.
TEST(PanelOptions, TakesADevice) {
    // The paths need not exist on the machine running the test, so parsing must not depend on
    // finding the device.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, ""},
        {{"--device", "/dev/ttyUSB1"}, "/dev/ttyUSB1"},
        {{"--device=/dev/pts/7", "--echo"}, "/dev/pts/7"},
    };
    for (const auto& [args, device] : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        PanelOptions o;
        std::string error;
        ASSERT_TRUE(ParsePanelOptions(args, o, error)) << error;
        EXPECT_EQ(o.Device, device);
    }
}

TEST(PanelOptions, Rejects) {
    // 255 is refused although it fits a byte, while 254 is accepted above. The other rows are a
    // missing value, an empty list item, text or a negative number as address, an unknown
    // language, a value given to a plain switch, an unknown option and a bare word.
    const std::vector<std::vector<std::string>> cases = {
        {"--address"},      {"--address", "255"}, {"--address", "1,,2"},
        {"--address", "x"}, {"--address", "-1"},  {"--lang", "de"},
        {"--echo=1"},       {"--frobnicate"},     {"ttyV0"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        PanelOptions o;
        std::string error;
        EXPECT_FALSE(ParsePanelOptions(args, o, error));
        // A refusal without a message would leave the user with no reason for it.
        EXPECT_FALSE(error.empty());
    }
}

TEST(PanelOptions, CommandsOnStandardInputOnlyWhenAsked) {
    PanelOptions o;
    std::string error;
    ASSERT_TRUE(ParsePanelOptions({}, o, error));
    // Read unasked, a panel started in the background of a shell would be stopped by it.
    EXPECT_FALSE(o.Commands);
    ASSERT_TRUE(ParsePanelOptions({"--commands", "--machine"}, o, error)) << error;
    EXPECT_TRUE(o.Commands);
    // The option is a plain switch, so a value after the equals sign is refused, even one that
    // reads as consent.
    EXPECT_FALSE(ParsePanelOptions({"--commands=yes"}, o, error));
}

}  // namespace
}  // namespace dln7w::panel
