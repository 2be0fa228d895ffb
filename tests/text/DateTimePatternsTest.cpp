// The date-time patterns of time stamps and of the program's other formatted times.
#include "text/DateTimeFormat.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// Each case formats one fixed time with the settings argument omitted. Upper-case letters such as
// "HH:NN" act like lower case, single letters drop the leading zero, and quoted text is copied
// without its quotes.
TEST(DateTimeFormat, Patterns)
{
    // "zzz" is milliseconds padded to three digits, so 21 prints as 021.
    const QDateTime morning(QDate(2024, 3, 7), QTime(9, 5, 4, 21));   // a Thursday
    const QDateTime evening(QDate(2023, 12, 31), QTime(21, 45, 0, 0)); // a Sunday
    const std::vector<std::tuple<const char*, QDateTime, const char*>> cases = {
        {"[hh:nn]", morning, "[09:05]"},
        {"[h:n:s]", morning, "[9:5:4]"},
        {"hh:nn:ss.zzz", morning, "09:05:04.021"},
        {"ddd mmm d h:nn:ss yyyy", morning, "Thu Mar 7 9:05:04 2024"},
        {"ddd mmm dd hh:nn:ss yyyy", evening, "Sun Dec 31 21:45:00 2023"},
        {"dddd, mmmm d ,yyyy  hh:mm AM/PM", evening, "Sunday, December 31 ,2023  09:45 PM"},
        {"h:mm am/pm", morning, "9:05 am"},
        {"h a/p", evening, "9 p"},
        {"m/dd/yyyy", morning, "3/07/2024"},
        {"yyyymmdd", evening, "20231231"},
        {"yy-mm", morning, "24-03"},
        {"'hh' \"nn\" hh", morning, "hh nn 09"},
        {"<HH:NN>", evening, "<21:45>"},
        {"", morning, ""},
    };
    // Structured bindings unpack each tuple, and the format is streamed on failure.
    for (const auto& [format, time, expected] : cases)
        EXPECT_EQ(FormatDateTime(format, time), expected) << format;
}

} // namespace
