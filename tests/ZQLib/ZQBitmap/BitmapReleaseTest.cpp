// The release build's name tables: values outside a table answer "invalid".
#include "ZQBitmap/ZQBitmap.h"

#include <gtest/gtest.h>

// Reads four name tables by enum value or plain number, at valid positions and past the end, and
// compares the returned text.
TEST(BitmapRelease, NameTablesAnswerInvalidOutsideThemselves)
{
    EXPECT_STREQ(tZQBitmap::GetCompressionName(tZQBitmap::COMPRESSION_NUMTYPES), "invalid");
    EXPECT_STREQ(tZQBitmap::GetCompressionName(tZQBitmap::COMPRESSION_PHOTO), "PHOTO");
    EXPECT_STREQ(tZQBitmap::GetFilterModeName(16), "Anisotropic4");
    // 28 is still inside the filter table, while 32 falls outside it.
    EXPECT_STREQ(tZQBitmap::GetFilterModeName(28), "Unused");
    EXPECT_STREQ(tZQBitmap::GetFilterModeName(32), "invalid");
    EXPECT_STREQ(tZQBitmap::GetTypeName(14), "invalid");
    EXPECT_STREQ(tZQBitmap::GetFormatName(tZQBitmap::BTYPE_565), "BTYPE_565");
}
