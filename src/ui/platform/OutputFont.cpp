/*
 * Turns a stored font description into the QFont and the characters used to draw output. FamilyFor
 * picks an installed family or falls back by the kind of face: symbol, dingbat, fixed or general.
 * OutputQFont adds size and style. EncodingOf and OutputText decide how bytes become characters:
 * ordinary display-text decoding, a shift into the 0xF000 block for an installed dingbat face, or
 * the Symbol table with Windows-1252 as fallback.
 */
#include "ui/platform/OutputFont.h"

#include "output/DisplayText.h"
#include "settings/IniFile.h"

#include <QFontDatabase>
#include <QHash>

#include <array>

namespace {

// The answer for each family is kept for the life of the process, so a font installed while
// running stays reported as missing.
bool Installed(const QString& family)
{
    static QHash<QString, bool> known;
    auto it = known.constFind(family);
    if (it != known.constEnd())
        return *it;
    const bool installed = QFontDatabase::hasFamily(family);
    known.insert(family, installed);
    return installed;
}

bool IsSymbolFace(const std::string& name)
{
    return SameTextAscii(name, "Symbol");
}

bool IsDingbatFace(const std::string& name)
{
    // Prefix match: names shorter than nine characters compare whole, and any name starting with
    // Wingdings counts.
    return SameTextAscii(name.substr(0, 9), "Wingdings") || SameTextAscii(name, "Webdings");
}

bool IsFixedFace(const std::string& name)
{
    for (const char* fixed : {"Courier New", "Courier", "Consolas", "Lucida Console", "Fixedsys", "Terminal"})
        if (SameTextAscii(name, fixed))
            return true;
    return false;
}

// A face with wide coverage of signs and symbols, for the symbol fonts when missing.
QString SymbolCapableFamily()
{
    // Computed on first use only: the first listed family that exists, otherwise the desktop's
    // general font.
    static const QString family = [] {
        for (const char* f : {"Noto Sans Symbols", "Symbola", "DejaVu Sans", "Segoe UI Symbol"})
            if (QFontDatabase::hasFamily(QString::fromLatin1(f)))
                return QString::fromLatin1(f);
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

QString FamilyFor(const TFontDesc& desc)
{
    const QString name = QString::fromStdString(desc.Name);
    // Symbol text is shown through Unicode, which the "Symbol" face itself does not map.
    if (IsSymbolFace(desc.Name))
        return SymbolCapableFamily();
    if (!name.isEmpty() && Installed(name))
        return name;
    // A dingbat face reaches this line only when it is not installed. If it is installed, its own
    // name is returned above and EncodingOf gives SymbolFont.
    if (IsDingbatFace(desc.Name))
        return SymbolCapableFamily();
    if (IsFixedFace(desc.Name))
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

// The Symbol face's code page: 0 keeps the byte as Windows-1252.
constexpr std::array<char16_t, 256> MakeSymbolTable()
{
    std::array<char16_t, 256> t{};
    t[0x22] = 0x2200;
    t[0x24] = 0x2203;
    t[0x27] = 0x220B;
    t[0x2A] = 0x2217;
    t[0x2D] = 0x2212;
    t[0x40] = 0x2245;
    constexpr char16_t upper[26] = {0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399,
                                    0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F, 0x03A0, 0x0398, 0x03A1,
                                    0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396};
    constexpr char16_t lower[26] = {0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9,
                                    0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1,
                                    0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6};
    // Fills the 26 letter bytes of each case: byte 0x41 + i takes upper[i] and byte 0x61 + i takes
    // lower[i].
    for (int i = 0; i < 26; ++i) {
        t[size_t(0x41 + i)] = upper[i];
        t[size_t(0x61 + i)] = lower[i];
    }
    t[0x5C] = 0x2234;
    t[0x5E] = 0x22A5;
    t[0x60] = 0x203E;
    t[0x7E] = 0x223C;
    constexpr char16_t high[95] = {
        0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194,
        0x2190, 0x2191, 0x2192, 0x2193, 0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022,
        0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118,
        0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209,
        0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4,
        0x21D0, 0x21D1, 0x21D2, 0x21D3, 0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C,
        0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA, 0,      0x232A, 0x222B, 0x2320,
        0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD};
    // The 95 entries cover bytes 0xA0 to 0xFE. A zero entry and byte 0xFF stay 0 and fall back to
    // Windows-1252.
    for (int i = 0; i < 95; ++i)
        t[size_t(0xA0 + i)] = high[i];
    return t;
}
constexpr std::array<char16_t, 256> kSymbolTable = MakeSymbolTable();

} // namespace

QFont OutputQFont(const TFontDesc& desc, int style)
{
    QFont font(FamilyFor(desc));
    const qreal desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF();
    // Size 0 with a desktop size of -1 (the font is set in pixels) ends at 9 points.
    font.setPointSizeF(desc.Size > 0 ? desc.Size : desktop > 0 ? desktop : 9);
    font.setBold(style & TFontDesc::fsBold);
    font.setItalic(style & TFontDesc::fsItalic);
    font.setUnderline(style & TFontDesc::fsUnderline);
    font.setStrikeOut(style & TFontDesc::fsStrikeOut);
    font.setKerning(false);
    if (IsFixedFace(desc.Name))
        font.setStyleHint(QFont::TypeWriter);
    return font;
}

TFontEncoding EncodingOf(const TFontDesc& desc)
{
    if (IsSymbolFace(desc.Name))
        return TFontEncoding::Symbol;
    // Same test as FamilyFor, so the 0xF000 shift is applied only when the dingbat face itself
    // will draw it.
    if (IsDingbatFace(desc.Name) && Installed(QString::fromStdString(desc.Name)))
        return TFontEncoding::SymbolFont;
    return TFontEncoding::Text;
}

QString OutputText(TFontEncoding encoding, std::string_view bytes)
{
    if (encoding == TFontEncoding::Text)
        return DecodeDisplayText(bytes);
    // Both non-text encodings give exactly one UTF-16 unit per byte, and each unit is written
    // below, so the uninitialised buffer ends up full.
    QString out(qsizetype(bytes.size()), Qt::Uninitialized);
    QChar* d = out.data();
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // 0x41 becomes U+F041; control bytes below 0x20 are kept as they are.
        if (encoding == TFontEncoding::SymbolFont)
            *d++ = QChar(char16_t(b >= 0x20 ? 0xF000 + b : b));
        else
            *d++ = QChar(kSymbolTable[b] ? kSymbolTable[b] : Cp1252ToUnicode(b));
    }
    return out;
}
