/*
 * Decides how raw bytes are shown. Text that passes a strict UTF-8 check is decoded as UTF-8;
 * anything else is decoded one byte per character through the Windows-1252 table. Counting and
 * decoding use the same check, so a count matches the characters that are displayed.
 */
#include "output/DisplayText.h"

namespace {

// 0x80..0x9F of Windows-1252; the five undefined bytes keep their C1 value.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

bool IsValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        size_t n;
        char32_t cp;
        // Lead bytes C0, C1 and F5 to FF never start valid UTF-8, and a stray continuation byte
        // also ends up in the else branch.
        if (c >= 0xC2 && c <= 0xDF) {
            n = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails.
        if (size_t(end - p) < n)
            return false;
        for (size_t i = 1; i < n; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        // A decoded E0 80 80 gives 0, which is below 0x800, so it is rejected above as overlong.
        p += n;
    }
    return true;
}

size_t DisplayCharCount(std::string_view text)
{
    size_t count = 0;
    bool ascii = true;
    for (char ch : text) {
        if (static_cast<unsigned char>(ch) >= 0x80) {
            ascii = false;
            break;
        }
    }
    // Text that is not valid UTF-8 is shown byte by byte, so its count is its size. Valid UTF-8
    // counts only lead bytes, so C3 A9 counts once.
    if (ascii || !IsValidUtf8(text))
        return text.size();
    for (char ch : text)
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80)
            ++count;
    return count;
}

char16_t Cp1252ToUnicode(unsigned char c)
{
    return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : char16_t(c);
}

QString DecodeDisplayText(std::string_view text)
{
    if (IsValidUtf8(text))
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    // Exactly one QChar per byte, so the preallocated length is filled completely.
    QString out(qsizetype(text.size()), Qt::Uninitialized);
    QChar* d = out.data();
    for (char ch : text)
        *d++ = QChar(Cp1252ToUnicode(static_cast<unsigned char>(ch)));
    return out;
}
