#pragma once

#include <QRegularExpression>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the find bar and /find look for in a window's stored lines.
struct TFindQuery
{
    std::string Text;
    bool MatchCase = false;
    bool WholeWord = false;
    bool Regex = false;
    // Only lines this nick said ("<nick> ..." or "* nick ..."); empty for every line.
    std::string Nick;
};

// One match: bytes [Begin, End) of the visible text of the stored line LineSeq.
struct TFindHit
{
    uint32_t LineSeq;
    uint32_t Begin;
    uint32_t End;
};

// A query made ready to run over many lines: one compiled expression serves the plain,
// whole-word and regular-expression searches alike.
class TFindMatcher
{
public:
    explicit TFindMatcher(const TFindQuery& query);
    // False for an empty text or an expression that does not compile (Error says why).
    bool Valid() const { return FValid; }
    const std::string& Error() const { return FError; }
    // Appends the matches in one line's visible text; a line of another speaker has none.
    void Match(uint32_t seq, std::string_view text, std::vector<TFindHit>& hits) const;

private:
    QRegularExpression FExpression;
    std::string FNick;
    bool FValid = false;
    std::string FError;
    mutable std::vector<uint32_t> FByteAt;
};

// The nick a chat line starts with: "<nick> text", "* nick text" (an action) or "-nick- text";
// empty for any other line.
std::string_view SpeakerOf(std::string_view text);
