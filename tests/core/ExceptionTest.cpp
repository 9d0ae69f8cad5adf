/*
 * Checks the message each exception class formats and the static buffer it lands in. Throwing or
 * merely constructing an exception replaces the text that getMessage returns, so the tests read it
 * right after the event they check.
 */
#include "core/src/Exception.h"
#include "core/src/FileSystem.h"
#include "support/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <string>

TEST(Exception, FileNotFoundCarriesTheNameUnchanged) {
    testing_support::MemoryFileSystem empty;
    testing_support::MountScope scope;
    // With an empty file system as the sole mount, the lookup cannot succeed by finding a file on
    // the host.
    scope.only({&empty});
    try {
        core::openFile("Some/Dir\\name.txt");
        FAIL() << "no exception";
    } catch (const core::FileNotFoundException&) {
        EXPECT_STREQ(core::Exception::getMessage(), "File not found: Some/Dir\\name.txt");
    }
}

TEST(Exception, EveryClassFormatsItsText) {
    // Lambdas without captures convert to plain function pointers, so each row can throw its own
    // type.
    struct Case { void (*raise)(); const char* expected; };
    const Case cases[] = {
        {[] { throw core::FileOpenFailedException("a"); }, "Failed to open file a"},
        {[] { throw core::FileReadFailedException("b"); }, "Read failed on file b"},
        {[] { throw core::FileWriteFailedException("c"); }, "Write failed on file c"},
        {[] { throw core::FileSeekFailedException("d"); }, "Seek failed on file d"},
        {[] { throw core::BrokenArchiveException("e"); }, "Archive file e is corrupted"},
        {[] { throw core::InvalidFileFormatException("f"); }, "Invalid file format: f"},
        {[] { throw core::InvalidFileVersionException(2, 3, "g"); }, "Invalid file version (expected v2, got v3): g"},
        {[] { throw core::Exception("plain %d", 7); }, "plain 7"},
    };
    for (const Case& c : cases) {
        try {
            c.raise();
            ADD_FAILURE() << "no exception for " << c.expected;
        } catch (const core::Exception&) {
            EXPECT_STREQ(core::Exception::getMessage(), c.expected);
        }
    }
}

TEST(Exception, TheBufferHoldsTheLatestText) {
    core::Exception::setMessage("old");
    // Construction without a text clears the buffer, so "old" does not survive.
    core::Exception empty;
    EXPECT_STREQ(core::Exception::getMessage(), "");
    try {
        throw core::Exception("first");
    } catch (const core::Exception&) {
        // The buffer is shared: building a second exception inside the handler replaces the text
        // of the one being handled.
        core::Exception second("second");
        EXPECT_STREQ(core::Exception::getMessage(), "second");
    }
}

TEST(Exception, LongTextsAreCutToTheBuffer) {
    const std::string longText(5000, 'x');
    // 5000 characters must exceed the capacity for the cut to happen; one place in the buffer goes
    // to the terminator.
    core::Exception e("%s", longText.c_str());
    EXPECT_EQ(std::string(core::Exception::getMessage()).size(), core::Exception::MESSAGE_CAPACITY - 1u);
}
