/*
 * Holds the handled line's server time in one file-level variable, where 0 means none.
 * TLineTimeScope sets and restores it, and LineTimeMs and LineTimeOrNowMs read it. ParseIsoTimeMs
 * first checks the fixed-position fields with Digits and the calendar with DaysInMonth. It then
 * converts them to epoch milliseconds through DaysFromCivil, applying the fraction and zone
 * offset.
 */
#include "text/LineTime.h"

#include <QDateTime>

namespace {

int64_t CurrentLineTime = 0;

// Fails if the range runs past the end or holds a non-digit; value may then be partly written.
bool Digits(std::string_view text, size_t at, size_t count, int& value)
{
    if (at + count > text.size())
        return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int y, int m, int d)
{
    // Counts years from March, so leap days fall at a year's end. For 1970-01-01, y becomes 1969,
    // era 4, yoe 369, doy 306 and doe 135080. Then 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int era = y / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return int64_t(era) * 146097 + doe - 719468;
}

int DaysInMonth(int y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

} // namespace

int64_t LineTimeMs()
{
    return CurrentLineTime;
}

int64_t LineTimeOrNowMs()
{
    // A stored 0 counts as no line time.
    return CurrentLineTime ? CurrentLineTime : QDateTime::currentMSecsSinceEpoch();
}

TLineTimeScope::TLineTimeScope(int64_t ms)
    : FSaved(CurrentLineTime)
{
    CurrentLineTime = ms;
}

TLineTimeScope::~TLineTimeScope()
{
    // Restores the value saved at construction, so nested scopes unwind to the outer time.
    CurrentLineTime = FSaved;
}

int64_t ParseIsoTimeMs(std::string_view text)
{
    int year, month, day, hour, minute, second;
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') ||
        text[13] != ':' || text[16] != ':' || !Digits(text, 0, 4, year) || !Digits(text, 5, 2, month) ||
        !Digits(text, 8, 2, day) || !Digits(text, 11, 2, hour) || !Digits(text, 14, 2, minute) ||
        !Digits(text, 17, 2, second))
        return 0;
    // Second 60 is accepted for leap seconds. Only a lower bound on year is needed, since four
    // digits stop at 9999.
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 60)
        return 0;
    size_t at = 19;
    int millis = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        const size_t first = at;
        int scale = 100;
        // Digits weigh 100, 10 and 1 ms and any later ones 0, so ".5" gives 500 and ".123456"
        // gives 123.
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, scale /= 10)
            millis += (text[at] - '0') * scale;
        if (at == first)
            return 0;
    }
    int offsetMinutes = 0;
    if (at < text.size()) {
        const char zone = text[at];
        if ((zone == 'Z' || zone == 'z') && at + 1 == text.size()) {
            // UTC
        } else if ((zone == '+' || zone == '-') && text.size() == at + 6 && text[at + 3] == ':') {
            int oh, om;
            if (!Digits(text, at + 1, 2, oh) || !Digits(text, at + 4, 2, om) || oh > 23 || om > 59)
                return 0;
            // The offset is subtracted: 12:00 at "+02:00" is 120 minutes ahead, so it becomes
            // 10:00 UTC.
            offsetMinutes = (oh * 60 + om) * (zone == '+' ? 1 : -1);
        } else {
            return 0;
        }
    }
    // A leap second is shown as the last second of its minute.
    const int64_t seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 +
                            (second == 60 ? 59 : second) - int64_t(offsetMinutes) * 60;
    const int64_t ms = seconds * 1000 + millis;
    // A result at or before the epoch, such as 1970-01-01T00:30:00+01:00, becomes 0, the same as
    // invalid text.
    return ms > 0 ? ms : 0;
}
