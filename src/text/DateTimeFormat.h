#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QDateTime;

// What the date-time patterns take from the user's locale. Day and month names stay English
// like every other text of the program; the date order and separators follow the locale.
struct TFormatSettings
{
    std::string ShortDateFormat = "m/d/yyyy";
    std::string LongDateFormat = "dddd, mmmm d, yyyy";
    std::string ShortTimeFormat = "h:nn AMPM";
    std::string LongTimeFormat = "h:nn:ss AMPM";
    char DateSeparator = '/';
    char TimeSeparator = ':';
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    std::array<std::string, 12> ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                                                  "July",    "August",   "September", "October", "November", "December"};
    // Sunday first.
    std::array<std::string, 7> ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<std::string, 7> LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                                               "Saturday"};

    // The settings of the user's locale (United States ones without a configured locale).
    static TFormatSettings FromLocale();
};

// The settings in use; read from the locale at first use.
const TFormatSettings& FormatSettings();
void SetFormatSettings(const TFormatSettings& settings);

// Formats a date and time with the classic pattern letters:
//   d dd ddd dddd ddddd dddddd   day, short and long day name, short and long date
//   m mm mmm mmmm                month, short and long month name (minutes right after h)
//   yy yyyy   h hh   n nn   s ss   z zzz   t tt (short, long time)   c (date and time)
//   am/pm a/p ampm               12-hour clock and its marker
//   / :                          the date and time separators; 'text' and "text" literally
std::string FormatDateTime(std::string_view pattern, const QDateTime& when);
std::string FormatDateTime(std::string_view pattern, const QDateTime& when, const TFormatSettings& settings);

// Seconds since 1970-01-01 00:00 UTC, rounded.
int64_t UnixTime();
// The moment in local time, formatted with the pattern.
std::string UnixTimeToStr(std::string_view pattern, int64_t seconds);
// Reads a local date and/or time written the way the locale writes short dates ("1/31/2024
// 2:05 PM", "14:05:09"); nullopt when the text is not one.
std::optional<int64_t> StrToUnixTime(std::string_view text);
std::optional<int64_t> StrToUnixTime(std::string_view text, const TFormatSettings& settings);
