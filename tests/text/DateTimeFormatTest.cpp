/*
 * Checks FormatDateTime against the patterns the program uses and against the shortcuts that
 * depend on settings, then checks the Unix-time helpers UnixTime, UnixTimeToStr and StrToUnixTime.
 * Each case table runs one pattern or text through the function under test with default
 * TFormatSettings. Separate checks swap in dotted, day-first settings to show that "c", "/" and
 * date reading follow the settings rather than fixed text. Times are built as local QDateTimes, so
 * expected seconds come from Qt's own conversion of the same local moment rather than from fixed
 * numbers.
 */
#include "text/DateTimeFormat.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Builds a local-time QDateTime; ms defaults to 0, so most cases need only six fields.
QDateTime At(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

} // namespace

TEST(DateTimeFormat, PatternsTheProgramUses)
{
    // Default-constructed settings; the expected texts show month/day/year dates and 12-hour times
    // with AM/PM for "c", "t" and "tt".
    const TFormatSettings us;
    const QDateTime afternoon = At(2024, 1, 3, 14, 5, 9, 42); // a Wednesday
    const QDateTime morning = At(2024, 12, 31, 0, 7, 0);      // a Tuesday, just after midnight
    // In these cases "mm" right after "hh" reads as minutes, while "mm" elsewhere is the month:
    // "hh:mm" gives 02:05, but "m/dd/yyyy" gives 1/03/2024. Hour 0 of morning shows as 12 in
    // 12-hour forms. Quoted text and unknown characters are copied as they are, and an unclosed
    // quote is dropped.
    struct
    {
        std::string pattern;
        QDateTime when;
        std::string text;
    } cases[] = {
        {"dddd, mmmm d ,yyyy  hh:mm AM/PM", afternoon, "Wednesday, January 3 ,2024  02:05 PM"},
        {"dddd, mmmm d ,yyyy  hh:mm AM/PM", morning, "Tuesday, December 31 ,2024  12:07 AM"},
        {"ddd mmm dd hh:nn:ss yyyy", afternoon, "Wed Jan 03 14:05:09 2024"},
        {"ddd mmm d h:nn:ss yyyy", afternoon, "Wed Jan 3 14:05:09 2024"},
        {"h:nn:ss AM/PM", afternoon, "2:05:09 PM"},
        {"h:nn:ss am/pm", morning, "12:07:00 am"},
        {"h:nn a/p", afternoon, "2:05 p"},
        {"hh:nn ampm", afternoon, "02:05 PM"},
        {"m/dd/yyyy", afternoon, "1/03/2024"},
        {"[hh:nn]", afternoon, "[14:05]"},
        {"[hh:nn]", morning, "[00:07]"},
        {"hh:nn", afternoon, "14:05"},
        {"yyyymmdd", afternoon, "20240103"},
        {"yy-mm-dd", afternoon, "24-01-03"},
        {"dddd", afternoon, "Wednesday"},
        {"c", afternoon, "1/3/2024 2:05:09 PM"},
        {"c", At(2024, 1, 3, 0, 0, 0), "1/3/2024"},
        {"ddddd", afternoon, "1/3/2024"},
        {"dddddd", afternoon, "Wednesday, January 3, 2024"},
        {"t", afternoon, "2:05 PM"},
        {"tt", afternoon, "2:05:09 PM"},
        {"hh:nn:ss.zzz", afternoon, "14:05:09.042"},
        {"'at' hh \"o'clock\"", afternoon, "at 14 o'clock"},
        {"'unclosed", afternoon, "unclosed"},
        {"", afternoon, ""},
        {"x%q!", afternoon, "x%q!"},
    };
    // The pattern is streamed on failure so that a broken case names itself.
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(c.pattern, c.when, us), c.text) << c.pattern;

    // Changing the short date format, long time format and separator changes what "c" expands to,
    // and "/" in a pattern prints DateSeparator: "m/d" on January 3 gives "1.3".
    TFormatSettings german = us;
    german.ShortDateFormat = "dd.mm.yyyy";
    german.LongTimeFormat = "hh:nn:ss";
    german.DateSeparator = '.';
    EXPECT_EQ(FormatDateTime("c", afternoon, german), "03.01.2024 14:05:09");
    EXPECT_EQ(FormatDateTime("m/d", afternoon, german), "1.3");

    // A settings text that refers to itself does not loop.
    TFormatSettings looping = us;
    // At midnight "c" prints only the short date, and here the short date is "ddddd", which is
    // itself the short date, so the expected result is empty text.
    looping.ShortDateFormat = "ddddd";
    EXPECT_EQ(FormatDateTime("c", At(2024, 1, 3, 0, 0, 0), looping), "");
    // A default-constructed QDateTime is invalid and formats to empty text.
    EXPECT_EQ(FormatDateTime("c", QDateTime(), us), "");
}

TEST(DateTimeFormat, UnixTimes)
{
    // UnixTime must agree with Qt's clock to within one second.
    const int64_t now = UnixTime();
    EXPECT_NEAR(double(now), double(QDateTime::currentSecsSinceEpoch()), 1.0);

    // Server times are UTC seconds; they are shown in local time.
    const int64_t t = 1700000000; // 2023-11-14 22:13:20 UTC
    // Qt builds the expected text in local time, so the check holds in whatever time zone the test
    // runs.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(t, QTimeZone::utc()).toLocalTime();
    EXPECT_EQ(UnixTimeToStr("yyyy-mm-dd hh:nn:ss", t),
              local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString());

    // These texts are read using month/day order from the settings, two-digit years (24 becomes
    // 2024, 99 becomes 1999), surrounding blanks, optional seconds and AM/PM; "12:13 AM" is hour
    // 0.
    const TFormatSettings us;
    struct
    {
        std::string text;
        QDateTime when;
    } cases[] = {
        {"11/14/2023 10:13:20 PM", At(2023, 11, 14, 22, 13, 20)},
        {"11/14/2023 12:13 AM", At(2023, 11, 14, 0, 13, 0)},
        {"1/2/2024", At(2024, 1, 2, 0, 0, 0)},
        {" 1/2/24 14:05:09 ", At(2024, 1, 2, 14, 5, 9)},
        {"2/28/99 1:00", At(1999, 2, 28, 1, 0, 0)},
    };
    for (const auto& c : cases) {
        const std::optional<int64_t> secs = StrToUnixTime(c.text, us);
        ASSERT_TRUE(secs) << c.text;
        EXPECT_EQ(*secs, c.when.toSecsSinceEpoch()) << c.text;
    }
    // These are rejected: empty text, February 29 in a non-leap year, month 13, hour 25, words,
    // too many date or time fields, an unknown day-half marker, hour 13 with PM, and a time with
    // only an hour.
    for (const char* bad : {"", "2/29/99 1:00", "13/1/2024", "1/2/2024 25:00", "hello", "1/2/3/4", "1:2:3:4",
                            "10:00 XM", "13:00 PM", "1/2/2024 7"})
        EXPECT_FALSE(StrToUnixTime(bad, us)) << bad;

    TFormatSettings german = us;
    german.ShortDateFormat = "dd.mm.yyyy";
    german.DateSeparator = '.';
    // With day-first settings and a dot separator, "3.1.2024" is read as January 3.
    ASSERT_TRUE(StrToUnixTime("3.1.2024 14:05", german));
    EXPECT_EQ(*StrToUnixTime("3.1.2024 14:05", german), At(2024, 1, 3, 14, 5, 0).toSecsSinceEpoch());

    // Formatting and reading back give the same moment.
    EXPECT_EQ(StrToUnixTime(FormatDateTime("c", QDateTime::fromSecsSinceEpoch(t), us), us), t);
}
