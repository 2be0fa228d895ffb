#pragma once

#include <string>
#include <string_view>
#include <vector>

// A mask of the events file (user, text, channel or file mask) prepared once: masks whose only
// wildcard is "*" ("*", "text*", "*text*", "*!*@host" ...) compare their literal pieces
// directly; every other mask goes to the wildcard matcher. Both give the same answers, without
// regard to (ASCII) case.
class TEventMask
{
public:
    TEventMask() = default;
    explicit TEventMask(std::string pattern);

    bool Matches(std::string_view text) const;
    const std::string& Pattern() const { return FPattern; }

private:
    enum TShape : unsigned char { msNone, msAll, msExact, msPrefix, msSuffix, msContains, msStars, msGeneral };
    std::string FPattern;
    std::string FLiteral; // upper-cased, for the shapes of one piece
    // msStars: the upper-cased pieces between the stars; the first must begin the text unless
    // the mask begins with "*", the last must end it unless the mask ends with "*".
    std::vector<std::string> FPieces;
    bool FLead = false, FTrail = false;
    TShape FShape = msNone;
};
