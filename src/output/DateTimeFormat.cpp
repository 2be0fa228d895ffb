/*
 * Expands a date-time pattern against a QDateTime in one pass over the pattern. A first scan
 * decides whether hours use a 12-hour clock, since an am/pm marker may come after the hour it
 * affects. The main loop then takes each run of one pattern letter, ignoring case, and appends the
 * matching field with leading zeros. It keeps only enough state to tell minutes from months.
 */
#include "output/DateTimeFormat.h"

#include "settings/TextUtils.h"

namespace {

constexpr const char* kShortDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr const char* kLongDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
constexpr const char* kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

// The pattern is compared in lowercase, so what must be lowercase; pos must not exceed s.size(),
// or the size check underflows.
bool StartsNoCase(std::string_view s, size_t pos, std::string_view what)
{
    if (s.size() - pos < what.size())
        return false;
    for (size_t i = 0; i < what.size(); ++i)
        if (LowerByte(static_cast<unsigned char>(s[pos + i])) != what[i])
            return false;
    return true;
}

// Pads with zeros up to digits but never cuts: 7 with 2 gives "07", and 123 with 2 gives "123".
void AppendNumber(std::string& out, int value, int digits)
{
    std::string n = std::to_string(value);
    if (int(n.size()) < digits)
        out.append(size_t(digits) - n.size(), '0');
    out += n;
}

} // namespace

std::string FormatDateTime(std::string_view format, const QDateTime& time)
{
    const QDate date = time.date();
    const QTime clock = time.time();
    // Any am/pm marker anywhere in the pattern switches every h to the 12-hour clock.
    bool twelveHour = false;
    for (size_t i = 0; i < format.size(); ++i)
        if (StartsNoCase(format, i, "am/pm") || StartsNoCase(format, i, "a/p") || StartsNoCase(format, i, "ampm"))
            twelveHour = true;

    std::string out;
    bool afterHour = false; // m right after h means minutes
    size_t i = 0;
    // Length of the run of letter c starting at i, ignoring case; the caller advances i by it.
    auto run = [&](char c) {
        size_t n = 0;
        while (i + n < format.size() && LowerByte(static_cast<unsigned char>(format[i + n])) == c)
            ++n;
        return n;
    };
    while (i < format.size()) {
        const char raw = format[i];
        const char c = char(LowerByte(static_cast<unsigned char>(raw)));
        // A quote with no closing partner copies the rest of the pattern as is; i then passes the
        // end and the loop stops.
        if (raw == '\'' || raw == '"') {
            size_t end = format.find(raw, i + 1);
            if (end == std::string_view::npos)
                end = format.size();
            out.append(format.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        // An a that starts none of the markers falls through to the switch and is copied as
        // itself.
        if (c == 'a') {
            const bool pm = clock.hour() >= 12;
            if (StartsNoCase(format, i, "am/pm")) {
                // Only the first letter decides the case: "Am/pm" gives "PM" in the afternoon.
                const bool upper = (raw >= 'A' && raw <= 'Z');
                out += pm ? (upper ? "PM" : "pm") : (upper ? "AM" : "am");
                i += 5;
                continue;
            }
            if (StartsNoCase(format, i, "a/p")) {
                const bool upper = (raw >= 'A' && raw <= 'Z');
                out += pm ? (upper ? 'P' : 'p') : (upper ? 'A' : 'a');
                i += 3;
                continue;
            }
            if (StartsNoCase(format, i, "ampm")) {
                // ampm always gives uppercase.
                out += pm ? "PM" : "AM";
                i += 4;
                continue;
            }
        }
        size_t n = 0;
        switch (c) {
        case 'd':
            n = run('d');
            // Runs of four or more d all give the long day name.
            if (n == 1 || n == 2)
                AppendNumber(out, date.day(), int(n));
            else if (n == 3)
                out += kShortDays[date.dayOfWeek() - 1];
            else
                out += kLongDays[date.dayOfWeek() - 1];
            afterHour = false;
            break;
        case 'm':
            n = run('m');
            // Copied characters leave afterHour unchanged, so in "hh:mm" the mm is still minutes;
            // any other field in between makes it the month.
            if (afterHour && n <= 2)
                AppendNumber(out, clock.minute(), int(n));
            else if (n <= 2)
                AppendNumber(out, date.month(), int(n));
            else if (n == 3)
                out += kShortMonths[date.month() - 1];
            else
                out += kLongMonths[date.month() - 1];
            afterHour = false;
            break;
        case 'y':
            n = run('y');
            // A single y also gives two digits; three or more give the year padded to four.
            if (n <= 2)
                AppendNumber(out, date.year() % 100, 2);
            else
                AppendNumber(out, date.year(), 4);
            afterHour = false;
            break;
        case 'h': {
            n = run('h');
            int hour = clock.hour();
            if (twelveHour) {
                // On the 12-hour clock, hour 0 becomes 12 and hour 13 becomes 1.
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            AppendNumber(out, hour, n >= 2 ? 2 : 1);
            afterHour = true;
            break;
        }
        case 'n':
            n = run('n');
            AppendNumber(out, clock.minute(), n >= 2 ? 2 : 1);
            afterHour = false;
            break;
        case 's':
            n = run('s');
            AppendNumber(out, clock.second(), n >= 2 ? 2 : 1);
            afterHour = false;
            break;
        case 'z':
            n = run('z');
            // z or zz give the milliseconds unpadded; three or more pad them to three digits.
            AppendNumber(out, clock.msec(), n >= 3 ? 3 : 1);
            afterHour = false;
            break;
        default:
            // Separators and any other letters are copied one byte at a time.
            out += raw;
            n = 1;
            break;
        }
        i += n;
    }
    return out;
}
