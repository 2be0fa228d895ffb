/*
 * Formats dates and times from pattern letters, and parses typed date and time text back into Unix
 * seconds, both steered by a TFormatSettings of names, separators and nested patterns.
 * FormatDateTime splits a QDateTime into TParts, and TDateFormatter walks the pattern and appends
 * each field to one output string. The letters c, t and ddddd pull in the settings' own patterns.
 * On first use the settings are read from the system locale, with its Qt patterns rewritten into
 * these letters, unless SetFormatSettings supplied them first. StrToUnixTime reads a date in the
 * order of the short date pattern, then a time in 24-hour or AM/PM form.
 */
#include "text/DateTimeFormat.h"

#include "settings/IniFile.h"
#include "text/TextUtils.h"

#include <QDateTime>
#include <QLocale>

#include <charconv>

namespace {

// Calendar fields of one moment, read once so the formatter never has to go back to the QDateTime.
struct TParts
{
    int Year, Month, Day, DayOfWeek; // DayOfWeek 0 = Sunday
    int Hour, Minute, Second, MSec;
};

TParts PartsOf(const QDateTime& when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    // Qt numbers Monday 1 to Sunday 7, and % 7 turns Sunday into 0.
    return {d.year(), d.month(), d.day(), d.dayOfWeek() % 7, t.hour(), t.minute(), t.second(), t.msec()};
}

// Appends value zero-padded to at least digits places after any minus sign, without ever cutting a
// wider number: (7, 2) gives "07", (-5, 2) gives "-05" and (2024, 2) gives "2024".
void AppendNumber(std::string& out, int value, size_t digits)
{
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value < 0 ? -value : value);
    if (ec != std::errc())
        return;
    if (value < 0)
        out += '-';
    for (size_t n = size_t(end - buf); n < digits; ++n)
        out += '0';
    out.append(buf, end);
}

// The classic formatter: one letter run at a time. Nested formats (c, t, ddddd) may use
// letters again; the depth limit keeps a settings text that names itself from looping.
class TDateFormatter
{
public:
    // Holds references only, so the parts, settings and output must outlive the formatter.
    // FormatDateTime keeps them alive by using it within a single statement.
    TDateFormatter(const TParts& dt, const TFormatSettings& fs, std::string& out) : FDt(dt), FFs(fs), FOut(out) {}

    void Append(std::string_view fmt, int depth)
    {
        // Depth 0 is the caller's pattern, so at most two rounds of nested settings patterns are
        // expanded below it.
        if (depth > 2)
            return;
        bool use12Hour = false;
        // Remembers the last field letter, so that m right after h means minutes. In "mm/dd hh:mm"
        // the first mm is the month and the second the minutes, because ':' is not a letter and
        // leaves 'H' in place.
        char lastToken = ' ';
        size_t i = 0;
        while (i < fmt.size()) {
            const char starter = fmt[i++];
            auto count = [&] {
                size_t n = 1;
                while (i < fmt.size() && fmt[i] == starter) {
                    ++i;
                    ++n;
                }
                return n;
            };
            // Field letters are tested in their upper form, so yyyy and YYYY read alike, while the
            // starter keeps its own case for literal output.
            char token = char(UpperByte(static_cast<unsigned char>(starter)));
            if (token >= 'A' && token <= 'Z') {
                if (token == 'M' && lastToken == 'H')
                    token = 'N';
                lastToken = token;
            }
            switch (token) {
            case 'Y': {
                const size_t n = count();
                // y or yy gives the last two digits of the year (2024 gives 24, 2005 gives 05);
                // three or more letters give all four.
                if (n <= 2)
                    AppendNumber(FOut, FDt.Year % 100, 2);
                else
                    AppendNumber(FOut, FDt.Year, 4);
                break;
            }
            case 'M': {
                const size_t n = count();
                // m or mm gives the month number. mmm picks the short name and four or more
                // letters the long name, indexed by month minus 1 and bounded to twelve entries.
                if (n <= 2)
                    AppendNumber(FOut, FDt.Month, n);
                else
                    FOut += (n == 3 ? FFs.ShortMonthNames : FFs.LongMonthNames)[size_t(FDt.Month - 1) % 12];
                break;
            }
            case 'D': {
                const size_t n = count();
                // d or dd gives the day of the month, ddd and dddd the day names, ddddd the short
                // date pattern and six or more d the long date pattern, each formatted one level
                // deeper.
                if (n <= 2)
                    AppendNumber(FOut, FDt.Day, n);
                else if (n == 3)
                    FOut += FFs.ShortDayNames[size_t(FDt.DayOfWeek)];
                else if (n == 4)
                    FOut += FFs.LongDayNames[size_t(FDt.DayOfWeek)];
                else
                    Append(n == 5 ? FFs.ShortDateFormat : FFs.LongDateFormat, depth + 1);
                break;
            }
            case 'H': {
                const size_t n = count();
                // A 12-hour marker before the next hour field makes this a 12-hour clock.
                bool quoted = false;
                // Scans forward from the hour run, past quoted text, to the next h or unquoted a.
                // Only an AM/PM, A/P or AMPM found there sets the flag, which stays set for the
                // rest of this pattern.
                for (size_t j = i; j < fmt.size(); ++j) {
                    const char c = fmt[j];
                    if ((c == 'A' || c == 'a') && !quoted) {
                        const std::string_view rest = fmt.substr(j);
                        if (StartsTextNoCase(rest, "AM/PM") || StartsTextNoCase(rest, "A/P") ||
                            StartsTextNoCase(rest, "AMPM"))
                            use12Hour = true;
                        break;
                    }
                    if (c == 'H' || c == 'h')
                        break;
                    if (c == '\'' || c == '"')
                        quoted = !quoted;
                }
                int h = FDt.Hour;
                // On a 12-hour clock, 0 becomes 12, 13 becomes 1 and 12 stays 12.
                if (use12Hour)
                    h = h == 0 ? 12 : h > 12 ? h - 12 : h;
                // Runs longer than two letters still print two digits, as n and s do below.
                AppendNumber(FOut, h, std::min<size_t>(n, 2));
                break;
            }
            case 'N': AppendNumber(FOut, FDt.Minute, std::min<size_t>(count(), 2)); break;
            case 'S': AppendNumber(FOut, FDt.Second, std::min<size_t>(count(), 2)); break;
            // z prints the milliseconds at the run's width, capped at three: z gives "5" for 5 ms,
            // while zzz gives "005".
            case 'Z': AppendNumber(FOut, FDt.MSec, std::min<size_t>(count(), 3)); break;
            // t inserts the short time pattern, and tt or longer the long one.
            case 'T': Append(count() == 1 ? FFs.ShortTimeFormat : FFs.LongTimeFormat, depth + 1); break;
            case 'A': {
                // The rest of the pattern is taken from the a itself, because i already points
                // past it. Each skip below leaves i after the whole marker, for example four more
                // characters for AM/PM.
                const std::string_view rest = fmt.substr(i - 1);
                const bool pm = FDt.Hour >= 12;
                if (StartsTextNoCase(rest, "AM/PM")) {
                    // Copies AM or PM from the pattern as written, so "am/pm" prints in lower
                    // case: offset 0 for hours 0 to 11, offset 3 for hours 12 to 23.
                    FOut.append(rest.substr(pm ? 3 : 0, 2));
                    i += 4;
                    use12Hour = true;
                } else if (StartsTextNoCase(rest, "A/P")) {
                    // A/P prints the pattern's own a or p character.
                    FOut += rest[pm ? 2 : 0];
                    i += 2;
                    use12Hour = true;
                } else if (StartsTextNoCase(rest, "AMPM")) {
                    // AMPM prints the settings' own AM or PM strings.
                    FOut += pm ? FFs.TimePMString : FFs.TimeAMString;
                    i += 3;
                    use12Hour = true;
                } else if (StartsTextNoCase(rest, "AAAA")) {
                    FOut += FFs.LongDayNames[size_t(FDt.DayOfWeek)];
                    i += 3;
                } else if (StartsTextNoCase(rest, "AAA")) {
                    FOut += FFs.ShortDayNames[size_t(FDt.DayOfWeek)];
                    i += 2;
                } else {
                    FOut += starter;
                }
                break;
            }
            // The short date, then the long time only when hours, minutes and seconds are not all
            // zero, so midnight prints the date alone. count() swallows repeated c's.
            case 'C':
                count();
                Append(FFs.ShortDateFormat, depth + 1);
                if (FDt.Hour != 0 || FDt.Minute != 0 || FDt.Second != 0) {
                    FOut += ' ';
                    Append(FFs.LongTimeFormat, depth + 1);
                }
                break;
            case '/':
                // A separator of zero in the settings makes / or : print nothing.
                if (FFs.DateSeparator)
                    FOut += FFs.DateSeparator;
                break;
            case ':':
                if (FFs.TimeSeparator)
                    FOut += FFs.TimeSeparator;
                break;
            // Text up to the matching quote is copied as it stands, and an unclosed quote copies
            // to the end of the pattern. Within one kind of quote, the other kind is plain text.
            case '\'':
            case '"': {
                const size_t from = i;
                while (i < fmt.size() && fmt[i] != starter)
                    ++i;
                FOut.append(fmt.substr(from, i - from));
                if (i < fmt.size())
                    ++i;
                break;
            }
            // Any other character, including letters without a field meaning, is copied one at a
            // time.
            default: FOut += starter; break;
            }
        }
    }

private:
    const TParts& FDt;
    const TFormatSettings& FFs;
    std::string& FOut;
};

// A date or time pattern of the locale, turned into the pattern letters above.
std::string ConvertLocalePattern(const QString& pattern)
{
    const std::string p = pattern.toStdString();
    std::string out;
    // Walks runs of equal characters. n is the run length, which a case below may lengthen before
    // i moves past it.
    size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        size_t n = 1;
        while (i + n < p.size() && p[i + n] == c)
            ++n;
        switch (c) {
        // One to four d map one to one, and longer runs become dddd, because ddddd would insert a
        // whole date here.
        case 'd': out += n <= 2 ? std::string(n, 'd') : n == 3 ? "ddd" : "dddd"; break;
        case 'M':
        // Qt's stand-alone month L maps like M, with at most four letters, so MMM becomes mmm.
        case 'L': out += std::string(std::min<size_t>(n, 4), 'm'); break;
        // Any count other than two becomes four digits, so Qt's y and yyyy both give yyyy.
        case 'y': out += n == 2 ? "yy" : "yyyy"; break;
        case 'h':
        // Qt's 12-hour and 24-hour letters merge into one. Whether the hour is shown on a 12-hour
        // clock then depends only on the AMPM that the a case writes.
        case 'H': out += n >= 2 ? "hh" : "h"; break;
        // Minutes become n because m means the month in the target letters, while s keeps its
        // letter.
        case 'm': out += std::string(std::min<size_t>(n, 2), 'n'); break;
        case 's': out += std::string(std::min<size_t>(n, 2), 's'); break;
        case 'z': out += "zzz"; break;
        case 't': break; // the time zone has no letter here
        case 'a':
        case 'A':
            out += "AMPM";
            // Qt's ap or AP is a single marker, so its second letter is consumed here rather than
            // quoted as text.
            if (i + n < p.size() && (p[i + n] == 'p' || p[i + n] == 'P'))
                ++n;
            break;
        case '\'': {
            const size_t end = p.find('\'', i + 1);
            const std::string literal = p.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            out += '"' + literal + '"';
            n = end == std::string::npos ? p.size() - i : end - i + 1;
            break;
        }
        default:
            // Any other letter is wrapped in double quotes, so the formatter copies it rather than
            // reading it as a field.
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
                out += '"' + std::string(n, c) + '"';
            else
                out += std::string(n, c);
            break;
        }
        i += n;
    }
    // Dropping the zone letter t can leave a trailing space, as when "HH:mm:ss t" becomes
    // "hh:nn:ss ", and that space is removed here.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// Takes the first ASCII character that is not a letter, a space or a quote, such as '.' in
// "dd.MM.yyyy". A pattern with no such character gives the fallback.
char FirstSeparator(const QString& pattern, char fallback)
{
    for (QChar c : pattern)
        if (!c.isLetter() && c != QLatin1Char(' ') && c != QLatin1Char('\'') && c.unicode() < 128)
            return char(c.unicode());
    return fallback;
}

// Filled from the locale on the first FormatSettings call, unless SetFormatSettings came first.
TFormatSettings gSettings;
bool gSettingsLoaded = false;

int64_t ToUnix(const QDate& date, const QTime& time)
{
    // A QDateTime built from a date and a time is in local time, so the result depends on the time
    // zone.
    return QDateTime(date, time).toSecsSinceEpoch();
}

bool ReadNumber(std::string_view text, int& value)
{
    // Parts longer than nine characters are refused so they cannot overflow an int. from_chars
    // accepts a minus sign, which the value >= 0 test then rejects.
    if (text.empty() || text.size() > 9)
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= 0;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

} // namespace

TFormatSettings TFormatSettings::FromLocale()
{
    TFormatSettings fs;
    const QLocale locale = QLocale::system();
    // The C locale keeps the defaults of TFormatSettings unchanged.
    if (locale.language() == QLocale::C)
        return fs;
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString longTime = locale.timeFormat(QLocale::LongFormat);
    fs.ShortDateFormat = ConvertLocalePattern(shortDate);
    fs.LongDateFormat = ConvertLocalePattern(locale.dateFormat(QLocale::LongFormat));
    fs.ShortTimeFormat = ConvertLocalePattern(locale.timeFormat(QLocale::ShortFormat));
    fs.LongTimeFormat = ConvertLocalePattern(longTime);
    // The date separator comes only from the short date pattern, and the time separator only from
    // the long time pattern.
    fs.DateSeparator = FirstSeparator(shortDate, '/');
    fs.TimeSeparator = FirstSeparator(longTime, ':');
    return fs;
}

const TFormatSettings& FormatSettings()
{
    if (!gSettingsLoaded) {
        gSettings = TFormatSettings::FromLocale();
        gSettingsLoaded = true;
    }
    return gSettings;
}

void SetFormatSettings(const TFormatSettings& settings)
{
    gSettings = settings;
    gSettingsLoaded = true;
}

std::string FormatDateTime(std::string_view pattern, const QDateTime& when, const TFormatSettings& settings)
{
    // An invalid QDateTime gives an empty string.
    if (!when.isValid())
        return {};
    const TParts parts = PartsOf(when);
    std::string out;
    out.reserve(pattern.size() + 16);
    TDateFormatter(parts, settings, out).Append(pattern, 0);
    return out;
}

std::string FormatDateTime(std::string_view pattern, const QDateTime& when)
{
    return FormatDateTime(pattern, when, FormatSettings());
}

int64_t UnixTime()
{
    // Adding half a second before dividing rounds to the nearest second, so 1,999 ms gives 2.
    return (QDateTime::currentMSecsSinceEpoch() + 500) / 1000;
}

std::string UnixTimeToStr(std::string_view pattern, int64_t seconds)
{
    // fromSecsSinceEpoch gives local time, so the text shows the moment in the local zone.
    return FormatDateTime(pattern, QDateTime::fromSecsSinceEpoch(seconds));
}

std::optional<int64_t> StrToUnixTime(std::string_view text, const TFormatSettings& fs)
{
    text = Trimmed(text);
    if (text.empty())
        return std::nullopt;
    QDate date(1899, 12, 30); // the day a time without a date belongs to
    const size_t space = text.find(' ');
    const std::string_view first = text.substr(0, space);
    // A date is assumed only when the first word contains the date separator. "14:30" on its own
    // is read as a time on the fallback day.
    const bool hasDate = first.find(fs.DateSeparator) != std::string_view::npos;
    if (hasDate) {
        int numbers[3];
        int count = 0;
        std::string_view rest = first;
        while (!rest.empty()) {
            const std::string_view part = GetToken(rest, std::string_view(&fs.DateSeparator, 1));
            // A fourth number, or any part that ReadNumber refuses, fails the whole parse.
            if (count == 3 || !ReadNumber(part, numbers[count]))
                return std::nullopt;
            ++count;
        }
        if (count < 2)
            return std::nullopt;
        // The order of day, month and year is that of the short date format.
        std::string order;
        // Takes the order in which D, M and Y first appear in the short date pattern: "dd/mm/yyyy"
        // gives DMY.
        for (char c : fs.ShortDateFormat) {
            const char u = char(UpperByte(static_cast<unsigned char>(c)));
            if ((u == 'D' || u == 'M' || u == 'Y') && order.find(u) == std::string::npos)
                order += u;
        }
        // A short date pattern that lacks any of the three letters falls back to month, day, year.
        if (order.size() != 3)
            order = "MDY";
        // With two numbers, the year is dropped from the order and stays the current year, so
        // "25/12" under DMY is 25 December of this year.
        if (count == 2)
            order.erase(order.find('Y'), 1);
        int day = 0, month = 0, year = QDate::currentDate().year();
        for (int k = 0; k < count; ++k)
            (order[size_t(k)] == 'D' ? day : order[size_t(k)] == 'M' ? month : year) = numbers[k];
        // Two-digit years pivot at 50, so 49 gives 2049 and 50 gives 1950. Three- and four-digit
        // years are taken as given.
        if (count == 3 && order.find('Y') != std::string::npos && year < 100)
            year += year < 50 ? 2000 : 1900;
        date = QDate(year, month, day);
        // QDate refuses days that do not exist, such as 31 February or month 0.
        if (!date.isValid())
            return std::nullopt;
        // A date with nothing after it means midnight local time.
        text = space == std::string_view::npos ? std::string_view() : Trimmed(text.substr(space));
        if (text.empty())
            return ToUnix(date, QTime(0, 0));
    }
    // The time: h:n[:s], then an optional AM or PM.
    std::string_view clock = text.substr(0, text.find(' '));
    // Whatever follows the clock word, trimmed, is the AM/PM marker.
    const std::string_view marker =
        clock.size() < text.size() ? Trimmed(text.substr(clock.size())) : std::string_view();
    int hms[3] = {0, 0, 0};
    int count = 0;
    while (!clock.empty()) {
        const std::string_view part = GetToken(clock, std::string_view(&fs.TimeSeparator, 1));
        if (count == 3 || !ReadNumber(part, hms[count]))
            return std::nullopt;
        ++count;
    }
    // Without a marker, at least hours and minutes are needed. With a marker, a bare hour such as
    // "7 PM" is enough.
    if (count < 2 && marker.empty())
        return std::nullopt;
    if (!marker.empty()) {
        const bool am = SameTextAscii(marker, fs.TimeAMString) || SameTextAscii(marker, "AM");
        const bool pm = SameTextAscii(marker, fs.TimePMString) || SameTextAscii(marker, "PM");
        // A marker must name AM or PM, in the settings' words or in English, and the hour must be
        // from 1 to 12.
        if ((!am && !pm) || hms[0] < 1 || hms[0] > 12)
            return std::nullopt;
        // 12 AM gives 0, 7 AM gives 7, 12 PM gives 12 and 7 PM gives 19.
        hms[0] = hms[0] % 12 + (pm ? 12 : 0);
    }
    const QTime time(hms[0], hms[1], hms[2]);
    // QTime refuses values such as 24:00 or 10:60.
    if (!time.isValid())
        return std::nullopt;
    // Without a date, this is a time on the fallback day, which lies long before the Unix epoch,
    // so the result is negative.
    return ToUnix(date, time);
}

std::optional<int64_t> StrToUnixTime(std::string_view text)
{
    return StrToUnixTime(text, FormatSettings());
}
