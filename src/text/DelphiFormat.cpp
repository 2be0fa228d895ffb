/*
 * Implements the classic printf-like Format. TFormatter scans the format once, copying literal
 * text and turning each "%" spec into a TConversion through ParseSpec, which Convert then prints
 * according to the argument's kind. A running argument index, FNext, advances after each
 * conversion and each "*". An explicit "n:" index resets it, so later conversions continue from
 * there. The same scan also runs in a counting mode that prints nothing and only records the
 * highest index touched, which FormatArgCount reports.
 */
#include "text/DelphiFormat.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {

// Widths and precisions beyond this come from broken or hostile formats; they are cut so a
// "%999999999s" cannot ask for a gigabyte.
constexpr int kMaxWidth = 4096;

// One parsed spec. A Width or Precision of -1 means none was given, and Type keeps the letter's
// case as written.
struct TConversion
{
    bool LeftAlign = false;
    int Width = -1;
    int Precision = -1;
    char Type = 0;
};

// Skips leading spaces and one '+', then requires the whole rest to be a number. "12abc" or an
// empty text therefore fails, and the caller prints the text itself instead.
bool ParseInt64(std::string_view text, int64_t& value)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool ParseDouble(std::string_view text, double& value)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    // Unlike ParseInt64, no '+' is skipped, so from_chars rejects "+1.5" and the text is printed
    // as it stands.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Right-aligns unless LeftAlign is set. A width not above the body's length adds nothing; width 5
// with "abc" gives "  abc".
void Pad(std::string& out, std::string_view body, const TConversion& conversion)
{
    const size_t width = conversion.Width > 0 ? size_t(conversion.Width) : 0;
    const size_t fill = width > body.size() ? width - body.size() : 0;
    if (!conversion.LeftAlign)
        out.append(fill, ' ');
    out.append(body);
    if (conversion.LeftAlign)
        out.append(fill, ' ');
}

// Zero-pads after the sign up to minDigits: magnitude 5, negative, minDigits 3 gives "-005". The
// 24 bytes hold the 20 digits of any uint64_t.
std::string Decimal(uint64_t magnitude, bool negative, int minDigits)
{
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, magnitude);
    (void)ec;
    std::string s = negative ? "-" : "";
    const size_t digits = size_t(end - buf);
    if (minDigits > 0 && size_t(minDigits) > digits)
        s.append(size_t(minDigits) - digits, '0');
    s.append(buf, end);
    return s;
}

// A signed value as the unsigned number the 32-bit formatter printed for it.
uint64_t AsUnsigned(int64_t v)
{
    // A value in the 32-bit range wraps as 32 bits (-1 gives 4294967295, hex FFFFFFFF). Anything
    // below INT32_MIN wraps as 64 bits.
    if (v < 0 && v >= INT32_MIN)
        return uint32_t(int32_t(v));
    return uint64_t(v);
}

std::string FloatText(double v, char type, int precision)
{
    const char lower = char(type | 0x20);
    // The default precision is 2 for f and n and 15 for e and g. The snprintf formats are fixed,
    // so a lower-case e or g still writes a capital exponent letter.
    if (precision < 0)
        precision = lower == 'f' || lower == 'n' ? 2 : 15;
    char buf[512];
    if (lower == 'e')
        std::snprintf(buf, sizeof buf, "%.*E", std::min(precision, 300), v);
    else if (lower == 'g')
        std::snprintf(buf, sizeof buf, "%.*G", std::max(1, std::min(precision, 300)), v);
    else
        std::snprintf(buf, sizeof buf, "%.*f", std::min(precision, 300), v);
    std::string s = buf;
    if (lower == 'n') {
        // Thousands separators in the integer part.
        size_t digitsStart = s[0] == '-' ? 1 : 0;
        size_t intEnd = s.find('.');
        if (intEnd == std::string::npos)
            intEnd = s.size();
        // Skips grouping when the integer part holds non-digits such as "inf". For "1234567.50",
        // commas go in at 4 and then at 1, giving "1,234,567.50".
        if (std::all_of(s.begin() + long(digitsStart), s.begin() + long(intEnd), [](char c) { return c >= '0' && c <= '9'; }))
            for (size_t at = intEnd; at > digitsStart + 3; at -= 3)
                s.insert(at - 3, 1, ',');
    }
    return s;
}

class TFormatter
{
public:
    TFormatter(std::string_view format, std::span<const TFormatArg> args, bool counting)
        : FFmt(format), FArgs(args), FCounting(counting)
    {
    }

    std::string Run()
    {
        std::string out;
        out.reserve(FFmt.size() + 16 * FArgs.size());
        size_t i = 0;
        while (i < FFmt.size()) {
            const size_t pct = FFmt.find('%', i);
            if (pct == std::string_view::npos) {
                out.append(FFmt.substr(i));
                break;
            }
            out.append(FFmt.substr(i, pct - i));
            i = pct + 1;
            if (i < FFmt.size() && FFmt[i] == '%') {
                out += '%';
                ++i;
                continue;
            }
            TConversion conversion;
            size_t argIndex = 0;
            // On a failed parse or a missing argument, the spec is copied from '%' up to where
            // reading stopped, and scanning resumes there as plain text. A "%" at the very end is
            // copied the same way.
            if (!ParseSpec(i, conversion, argIndex) || !Convert(out, conversion, argIndex))
                out.append(FFmt.substr(pct, i - pct)); // written as it stands
        }
        return out;
    }

    size_t UsedArgs() const { return FUsed; }

private:
    // Reads a number or "*" at i. Returns false when there is neither.
    bool ReadNumber(size_t& i, int& value, bool& fromArgs)
    {
        fromArgs = false;
        if (i < FFmt.size() && FFmt[i] == '*') {
            ++i;
            fromArgs = true;
            return true;
        }
        const size_t start = i;
        int64_t v = 0;
        while (i < FFmt.size() && FFmt[i] >= '0' && FFmt[i] <= '9') {
            // Capping at 1 << 30 keeps a long run of digits from overflowing before the later
            // width clamp.
            v = std::min<int64_t>(v * 10 + (FFmt[i] - '0'), 1 << 30);
            ++i;
        }
        value = int(v);
        return i > start;
    }

    // The integer value of the next argument, for a "*".
    bool StarValue(int& value)
    {
        // The star's argument slot is consumed and counted even in counting mode, so
        // FormatArgCount includes it.
        const size_t index = FNext++;
        Use(index);
        // In counting mode there are no arguments, so a star width reads as 0.
        if (FCounting) {
            value = 0;
            return true;
        }
        if (index >= FArgs.size())
            return false;
        const TFormatArg& a = FArgs[index];
        int64_t v = 0;
        if (a.Kind() == TFormatArg::TKind::Signed)
            v = a.Signed();
        else if (a.Kind() == TFormatArg::TKind::Unsigned)
            v = int64_t(std::min<uint64_t>(a.Unsigned(), INT32_MAX));
        else if (a.Kind() != TFormatArg::TKind::Text || !ParseInt64(a.Text(), v))
            return false;
        value = int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        return true;
    }

    void Use(size_t index) { FUsed = std::max(FUsed, index + 1); }

    // Parses the conversion after "%" at i; on return i is past what was read.
    bool ParseSpec(size_t& i, TConversion& conversion, size_t& argIndex)
    {
        int number = 0;
        bool star = false;
        bool haveNumber = ReadNumber(i, number, star);
        // A number followed by ':' is an argument index, not a width. For example, "%1:s %s"
        // prints argument 1 and then argument 2. The index may itself be a "*".
        if (haveNumber && i < FFmt.size() && FFmt[i] == ':') {
            ++i;
            if (star && !StarValue(number))
                return false;
            if (number < 0)
                return false;
            FNext = size_t(number);
            haveNumber = false;
        }
        if (!haveNumber && i < FFmt.size() && FFmt[i] == '-') {
            conversion.LeftAlign = true;
            ++i;
        }
        if (!haveNumber)
            haveNumber = ReadNumber(i, number, star);
        if (haveNumber) {
            if (star && !StarValue(number))
                return false;
            // A negative width can only come from "*". A value of -5 gives width 5, left-aligned.
            if (number < 0) {
                conversion.LeftAlign = true;
                number = -number;
            }
            conversion.Width = std::min(number, kMaxWidth);
        }
        if (i < FFmt.size() && FFmt[i] == '.') {
            ++i;
            // A "." with no number after it means precision 0, so "%.s" prints nothing of its
            // text.
            if (!ReadNumber(i, number, star))
                number = 0;
            else if (star && !StarValue(number))
                return false;
            conversion.Precision = std::clamp(number, 0, kMaxWidth);
        }
        if (i >= FFmt.size())
            return false;
        conversion.Type = FFmt[i++];
        // The | 0x20 lowercases ASCII letters, so both cases of each type letter pass.
        if (std::string_view("dusxfegn").find(char(conversion.Type | 0x20)) == std::string_view::npos)
            return false;
        // The argument index is taken only after the whole spec parsed.
        argIndex = FNext++;
        return true;
    }

    bool Convert(std::string& out, const TConversion& conversion, size_t index)
    {
        const char type = char(conversion.Type | 0x20);
        Use(index);
        // Counting mode only records the index; it prints nothing and never fails.
        if (FCounting)
            return true;
        if (index >= FArgs.size())
            return false;
        const TFormatArg& a = FArgs[index];
        using K = TFormatArg::TKind;
        if (type == 's') {
            std::string text;
            std::string_view body;
            switch (a.Kind()) {
            case K::Text: body = a.Text(); break;
            case K::Signed: body = text = std::to_string(a.Signed()); break;
            case K::Unsigned: body = text = std::to_string(a.Unsigned()); break;
            case K::Float: body = text = FloatText(a.Float(), 'g', 15); break;
            }
            // For s, the precision truncates: "%.3s" of "abcdef" gives "abc".
            if (conversion.Precision >= 0 && body.size() > size_t(conversion.Precision))
                body = body.substr(0, size_t(conversion.Precision));
            Pad(out, body, conversion);
            return true;
        }
        if (type == 'f' || type == 'e' || type == 'g' || type == 'n') {
            double v = 0;
            switch (a.Kind()) {
            case K::Text:
                // A text that is not a number is printed as the text itself, still padded to the
                // width.
                if (!ParseDouble(a.Text(), v)) {
                    Pad(out, a.Text(), conversion);
                    return true;
                }
                break;
            case K::Signed: v = double(a.Signed()); break;
            case K::Unsigned: v = double(a.Unsigned()); break;
            case K::Float: v = a.Float(); break;
            }
            Pad(out, FloatText(v, conversion.Type, conversion.Precision), conversion);
            return true;
        }
        // d, u, x
        bool negative = false;
        uint64_t magnitude = 0;
        switch (a.Kind()) {
        case K::Text: {
            int64_t v = 0;
            if (!ParseInt64(a.Text(), v)) {
                Pad(out, a.Text(), conversion);
                return true;
            }
            negative = v < 0;
            // Subtracting in uint64_t yields the magnitude even for INT64_MIN without signed
            // overflow.
            magnitude = negative ? 0 - uint64_t(v) : uint64_t(v);
            // For u and x, a negative number is taken as its wrapped unsigned value from
            // AsUnsigned.
            if (type != 'd') {
                magnitude = AsUnsigned(v);
                negative = false;
            }
            break;
        }
        case K::Signed: {
            const int64_t v = a.Signed();
            if (type == 'd') {
                negative = v < 0;
                magnitude = negative ? 0 - uint64_t(v) : uint64_t(v);
            } else {
                magnitude = AsUnsigned(v);
            }
            break;
        }
        // An Unsigned argument is never negative, so %d prints it as is.
        case K::Unsigned: magnitude = a.Unsigned(); break;
        // A Float argument under d, u or x prints as %g with 15 significant digits.
        case K::Float: Pad(out, FloatText(a.Float(), 'g', 15), conversion); return true;
        }
        if (type == 'x') {
            char buf[24];
            auto [end, ec] = std::to_chars(buf, buf + sizeof buf, magnitude, 16);
            (void)ec;
            std::string s(buf, end);
            for (char& c : s)
                if (c >= 'a' && c <= 'f')
                    c = char(c - 32);
            // For x, the precision zero-pads: 255 with "%.4x" gives "00FF".
            if (conversion.Precision > 0 && size_t(conversion.Precision) > s.size())
                s.insert(0, size_t(conversion.Precision) - s.size(), '0');
            Pad(out, s, conversion);
        } else {
            Pad(out, Decimal(magnitude, negative, conversion.Precision), conversion);
        }
        return true;
    }

    std::string_view FFmt;
    std::span<const TFormatArg> FArgs;
    bool FCounting;
    // The index of the argument the next conversion or "*" will read.
    size_t FNext = 0;
    // One more than the highest argument index read so far.
    size_t FUsed = 0;
};

} // namespace

std::string FormatArgs(std::string_view format, std::span<const TFormatArg> args)
{
    return TFormatter(format, args, false).Run();
}

// Runs the counting scan. For "%s %2:d", indices 0 and 2 are used, so the result is 3.
size_t FormatArgCount(std::string_view format)
{
    TFormatter f(format, {}, true);
    f.Run();
    return f.UsedArgs();
}
