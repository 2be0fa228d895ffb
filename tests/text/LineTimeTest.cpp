/*
 * Tests ParseIsoTimeMs and TLineTimeScope. ParseIsoTimeMs turns an ISO 8601 time in UTC or with an
 * offset into milliseconds since the epoch and returns 0 for anything it rejects. TLineTimeScope
 * sets the time that LineTimeMs and LineTimeOrNowMs report while the scope lives, and restores the
 * previous time when it ends.
 */
#include "text/LineTime.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Qt computes the expected milliseconds for a UTC wall time, so no case needs hand-worked numbers.
int64_t Utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc()).toMSecsSinceEpoch();
}

} // namespace

TEST(LineTime, IsoTimesAreReadAndAnythingElseIsNoTime)
{
    // Offsets are subtracted: 05:04:05+02:00 is 03:04:05 UTC, and 23:04:05-04:00 on January 1 is
    // 03:04:05 UTC on January 2. Fractions keep three digits and drop the rest, so .678999 gives
    // 678 and .6 gives 600. Second 60 reads as 59. These give 0: years before 1970, a space in
    // place of T, an empty fraction, trailing text, an offset without a colon, a one-digit month,
    // a sign before the year, and plain epoch numbers.
    const struct
    {
        const char* Text;
        int64_t Ms;
    } cases[] = {
        {"2026-12-13T03:00:00.123Z", Utc(2026, 12, 13, 3, 0, 0, 123)},
        {"2020-01-02T03:04:05Z", Utc(2020, 1, 2, 3, 4, 5)},
        {"2020-01-02T03:04:05.6Z", Utc(2020, 1, 2, 3, 4, 5, 600)},
        {"2020-01-02T03:04:05.678999Z", Utc(2020, 1, 2, 3, 4, 5, 678)},
        {"2020-01-02T03:04:05.000", Utc(2020, 1, 2, 3, 4, 5)},          // no zone: UTC
        {"2020-01-02T05:04:05+02:00", Utc(2020, 1, 2, 3, 4, 5)},
        {"2020-01-01T23:04:05-04:00", Utc(2020, 1, 2, 3, 4, 5)},
        {"2024-02-29T12:00:00Z", Utc(2024, 2, 29, 12, 0, 0)},
        {"2016-12-31T23:59:60Z", Utc(2016, 12, 31, 23, 59, 59)},        // leap second
        {"9999-12-31T23:59:59.999Z", Utc(9999, 12, 31, 23, 59, 59, 999)},
        {"2023-02-29T12:00:00Z", 0},
        {"2020-13-01T00:00:00Z", 0},
        {"2020-04-31T00:00:00Z", 0},
        {"2020-01-01T24:00:00Z", 0},
        {"2020-01-01T00:60:00Z", 0},
        {"1969-12-31T23:59:59Z", 0},
        {"2020-01-01 00:00:00Z", 0},
        {"2020-01-01T00:00:00.Z", 0},
        {"2020-01-01T00:00:00Zjunk", 0},
        {"2020-01-01T00:00:00+0200", 0},
        {"2020-1-01T00:00:00Z", 0},
        {"+020-01-01T00:00:00Z", 0},
        {"1577934245", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseIsoTimeMs(c.Text), c.Ms) << c.Text;
}

TEST(LineTime, AScopeDatesWhatHappensInsideItAndRestoresTheOuterTime)
{
    // Outside any scope LineTimeMs is 0 and LineTimeOrNowMs falls back to the clock.
    EXPECT_EQ(LineTimeMs(), 0);
    const int64_t before = QDateTime::currentMSecsSinceEpoch();
    EXPECT_GE(LineTimeOrNowMs(), before);
    {
        TLineTimeScope outer(1000);
        EXPECT_EQ(LineTimeOrNowMs(), 1000);
        {
            // A scope given 0 means no time, so LineTimeOrNowMs reads the clock even inside a
            // dated scope; the outer 1000 returns when the inner scope closes.
            TLineTimeScope inner(0); // an undated line inside: now again
            EXPECT_GE(LineTimeOrNowMs(), before);
        }
        EXPECT_EQ(LineTimeMs(), 1000);
    }
    EXPECT_EQ(LineTimeMs(), 0);
}
