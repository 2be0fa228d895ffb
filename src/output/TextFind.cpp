/*
 * Runs a find query over stored lines. The matcher compiles one expression up front: the query
 * text, escaped unless it is a regex, wrapped for whole words, and matching any line when only a
 * nick is given. Match first filters a line by the speaker that SpeakerOf finds in it. It then
 * runs the expression over the text as the view decodes it and turns each non-empty match's UTF-16
 * positions back into byte offsets of the line.
 */
#include "output/TextFind.h"

#include "output/DisplayText.h"

#include <algorithm>

namespace {

bool SameNick(std::string_view a, std::string_view b)
{
    // Lengths must agree first, because three-iterator std::equal reads as many bytes of b as a
    // holds; only ASCII letters fold, so other bytes must match exactly.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
}

} // namespace

std::string_view SpeakerOf(std::string_view text)
{
    auto until = [&](size_t from, char end) -> std::string_view {
        const size_t stop = text.find(end, from);
        // A missing end or an empty nick ("<>", "--") gives no speaker, and so does a nick holding
        // a space: "<a b> hi" has none.
        if (stop == std::string_view::npos || stop == from)
            return {};
        const std::string_view nick = text.substr(from, stop - from);
        return nick.find(' ') == std::string_view::npos ? nick : std::string_view();
    };
    if (text.size() > 2 && text[0] == '<')
        return until(1, '>');
    if (text.size() > 2 && text[0] == '-')
        return until(1, '-');
    // For "* bob waves" the nick runs from index 2 to the next space, giving "bob".
    if (text.size() > 2 && text[0] == '*' && text[1] == ' ')
        return until(2, ' ');
    return {};
}

TFindMatcher::TFindMatcher(const TFindQuery& query) : FNick(query.Nick)
{
    if (query.Text.empty() && query.Nick.empty()) {
        FError = "Nothing to find";
        return;
    }
    // Without a text, every line of the nick matches as a whole.
    QString pattern = query.Text.empty() ? QStringLiteral("^.*$")
                      : query.Regex      ? QString::fromUtf8(query.Text.data(), qsizetype(query.Text.size()))
                                    : QRegularExpression::escape(QString::fromUtf8(query.Text.data(), qsizetype(query.Text.size())));
    if (query.WholeWord && !query.Text.empty())
        pattern = QStringLiteral("(?<![\\w])(?:") + pattern + QStringLiteral(")(?![\\w])");
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!query.MatchCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    FExpression.setPattern(pattern);
    FExpression.setPatternOptions(options);
    if (!FExpression.isValid()) {
        FError = "Not a valid regular expression: " + FExpression.errorString().toStdString();
        return;
    }
    FExpression.optimize();
    FValid = true;
}

void TFindMatcher::Match(uint32_t seq, std::string_view text, std::vector<TFindHit>& hits) const
{
    if (!FValid)
        return;
    if (!FNick.empty() && !SameNick(SpeakerOf(text), FNick))
        return;
    // Decoded as the view shows it; Windows-1252 keeps one unit per byte, so only UTF-8 beyond
    // ASCII needs its positions mapped back to bytes.
    const bool ascii = IsAscii(text);
    const bool utf8 = !ascii && IsValidUtf8(text);
    const QString shown = utf8 || ascii ? QString::fromUtf8(text.data(), qsizetype(text.size())) : DecodeDisplayText(text);
    bool mapped = false;
    // The unit-to-byte table is built at most once per call, and only for UTF-8 text with a match;
    // for "é!" (é is two bytes) it holds 0, 2, 3, so '!' at unit 1 maps to byte 2.
    auto byteAt = [&](qsizetype unit) -> uint32_t {
        if (!utf8)
            return uint32_t(unit);
        if (!mapped) {
            FByteAt.clear();
            for (size_t b = 0; b < text.size();) {
                const size_t n = CharLength(text, b, true);
                FByteAt.push_back(uint32_t(b));
                if (n == 4)
                    FByteAt.push_back(uint32_t(b)); // a surrogate pair: two units
                b += n;
            }
            FByteAt.push_back(uint32_t(text.size()));
            mapped = true;
        }
        // A unit past the table is clamped to the last entry, the text's byte size.
        return FByteAt[size_t(std::min<qsizetype>(unit, qsizetype(FByteAt.size()) - 1))];
    };
    QRegularExpressionMatchIterator it = FExpression.globalMatch(shown);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Empty matches, such as those of "a*", add no hit, so every hit spans at least one byte.
        if (m.capturedLength() == 0)
            continue;
        hits.push_back({seq, byteAt(m.capturedStart()), byteAt(m.capturedEnd())});
    }
}
