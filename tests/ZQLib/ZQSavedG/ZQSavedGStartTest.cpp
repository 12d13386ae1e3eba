// The save layer's first start in a process leaves the process's standard input alone: the layer's file record
// starts closed. A program of its own, since only the first start in a process can show it.
#include "ZQSavedG/ZQSavedG.h"

#include "tests/support/SaveFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(ZQSavedGStart, StandardInputIsStillOpenAfterTheSaveLayerStarts)
{
    // Standard input is made a pipe of the test's own, whatever the test was started with.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(dup2(ends[0], STDIN_FILENO), STDIN_FILENO);
    close(ends[0]);
    struct stat before = {};
    ASSERT_EQ(fstat(STDIN_FILENO, &before), 0);
    {
        tSaveFolder folder; // the layer reset and started on a fresh storage, as at program start
        EXPECT_TRUE(ZQSavedG_IsInitialised());
    }
    struct stat after = {};
    ASSERT_EQ(fstat(STDIN_FILENO, &after), 0) << "standard input was closed";
    EXPECT_EQ(after.st_ino, before.st_ino) << "standard input is no longer the pipe";
    ASSERT_EQ(write(ends[1], "k", 1), 1);
    char c = 0;
    EXPECT_EQ(read(STDIN_FILENO, &c, 1), 1);
    EXPECT_EQ(c, 'k');
    close(ends[1]);
}
