/*
 * Checks that a debug print listener gets the formatted text and that replacing a listener returns
 * the one set before.
 */
#include "support/DebugOutput.h"

#include "core/src/DebugPrint.h"

#include <gtest/gtest.h>

#include <string>

using testing_support::DebugOutput;

TEST(DebugPrint, TheListenerSeesEachFormattedTextCutToTheBufferUntilItIsTakenAway) {
    ASSERT_EQ(setDebugPrintListener(nullptr), nullptr);
    {
        DebugOutput output;
        debugPrint("Load %s %d\n", "mesh", 3);
        const std::string longText(9000, 'x');
        debugPrint("%s", longText.c_str());
        // The 9000 characters arrive as 8191, directly after the first text.
        EXPECT_EQ(output.str(), "Load mesh 3\n" + std::string(8191, 'x'));
    }
    // The collector put the previous listener (none) back.
    EXPECT_EQ(setDebugPrintListener(nullptr), nullptr);
    debugPrint("printed with no listener\n");
}
