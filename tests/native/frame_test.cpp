#include <gtest/gtest.h>

#include <cstring>

#include "frame/failure_text.h"
#include "frame/controls.h"

TEST(FailureText, ReadsAsTheReportOfTheRelief) {
    char text[80];
    FormatProgressFailure(text, sizeof text, "EMBOSS", "EmbossBitmap", 610, "CreateTimerDialog", 1400);
    EXPECT_STREQ(text, "EMBOSS - EmbossBitmap(): 610\nCreateTimerDialog\nErrno = 1400");
}

TEST(FailureText, LongestReportFitsUnder80Characters) {
    char text[128];
    FormatProgressFailure(text, sizeof text, "EMBOSS", "EmbossStoneBitmap", 457, "CreateTimerDialog", 4294967295ul);
    EXPECT_LT(std::strlen(text), 80u);
}

TEST(FailureText, IsCutToItsBuffer) {
    char text[12];
    std::memset(text, 'x', sizeof text);
    FormatProgressFailure(text, sizeof text, "MONOCHRM", "MonochromeBitmap", 407, "CreateTimerDialog", 8);
    EXPECT_STREQ(text, "MONOCHRM - ");
}

TEST(ProgressRecord, LongestTextsFitTheirFields) {
    EXPECT_LT(std::strlen("Emboss - Stone Effect"), sizeof(ProgressRecord::caption));
    EXPECT_LT(std::strlen("100% Done"), sizeof(ProgressRecord::status));
}
