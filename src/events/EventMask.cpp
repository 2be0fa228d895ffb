/*
 * Prepares each events-file mask once and then matches text against it without regard to ASCII
 * case. The constructor sorts the pattern into a shape: empty, general (any wildcard besides "*"),
 * or plain. A plain mask is split at its stars into upper-cased pieces, and when there is a single
 * piece, its lead and trail stars choose exact, prefix, suffix or contains. Matches compares those
 * pieces directly through SameAt and Find, and only general masks go on to strmatch with the
 * stored pattern.
 */
#include "events/EventMask.h"

#include "text/Masks.h"
#include "text/TextUtils.h"

#include <algorithm>
#include <cstring>

namespace {

// Masks whose only wildcard is "*": no "?", "%", escape or end marker (0xAC, also as the
// second byte of C2 AC).
bool Plain(std::string_view mask)
{
    for (const char c : mask)
        if (c == '?' || c == '%' || c == '\\' || static_cast<unsigned char>(c) == 0xAC)
            return false;
    return true;
}

// The caller must ensure that at + upper.size() fits in text. Only the text bytes are upper-cased,
// so upper must already be upper-cased.
bool SameAt(std::string_view text, size_t at, std::string_view upper)
{
    for (size_t i = 0; i < upper.size(); ++i)
        if (UpperByte(static_cast<unsigned char>(text[at + i])) != static_cast<unsigned char>(upper[i]))
            return false;
    return true;
}

std::string Upper(std::string_view text)
{
    std::string upper;
    upper.reserve(text.size());
    for (const char c : text)
        upper += char(UpperByte(static_cast<unsigned char>(c)));
    return upper;
}

// The first position at or after from where the upper-cased piece occurs, or npos.
size_t Find(std::string_view text, size_t from, std::string_view upper)
{
    const size_t n = upper.size();
    // This also keeps text.size() - n from wrapping below zero. For example, with text "abc", a
    // piece of 2 and from 3, 3 > 1 gives npos. Pieces are never empty, so upper[0] below exists.
    if (text.size() < n || from > text.size() - n)
        return std::string_view::npos;
    // Candidates by the first character in either case, found with memchr.
    const char first = upper[0];
    const char lower = char(LowerByte(static_cast<unsigned char>(first)));
    const char* const begin = text.data();
    const char* const last = begin + (text.size() - n);
    for (const char* p = begin + from; p <= last;) {
        // Counts the start positions from p to last inclusive, so memchr never reports a start
        // where the piece would run past the end.
        const size_t left = size_t(last - p) + 1;
        const char* a = static_cast<const char*>(std::memchr(p, first, left));
        const char* b = lower == first ? nullptr : static_cast<const char*>(std::memchr(p, lower, left));
        const char* at = !a ? b : !b ? a : std::min(a, b);
        if (!at)
            return std::string_view::npos;
        if (SameAt(text, size_t(at - begin), upper))
            return size_t(at - begin);
        // After a mismatch the search resumes one byte past the candidate, so overlapping
        // occurrences are still tried.
        p = at + 1;
    }
    return std::string_view::npos;
}

} // namespace

TEventMask::TEventMask(std::string pattern) : FPattern(std::move(pattern))
{
    std::string_view inner = FPattern;
    if (inner.empty()) {
        FShape = msNone;
        return;
    }
    if (!Plain(inner)) {
        FShape = msGeneral;
        return;
    }
    FLead = inner.front() == '*';
    FTrail = inner.back() == '*';
    // Running to start == size reaches the final segment. Empty segments from adjacent or outer
    // stars are dropped. For example, "*!*@host" gives the pieces "!" and "@HOST" with lead true
    // and trail false, which makes it msStars.
    for (size_t start = 0; start <= inner.size();) {
        size_t star = inner.find('*', start);
        if (star == std::string_view::npos)
            star = inner.size();
        if (star > start)
            FPieces.push_back(Upper(inner.substr(start, star - start)));
        start = star + 1;
    }
    // The mask held only stars, as in "*" or "**".
    if (FPieces.empty()) {
        FShape = msAll;
        return;
    }
    if (FPieces.size() > 1) {
        FShape = msStars;
        return;
    }
    FLiteral = FPieces.front();
    FShape = FLead ? (FTrail ? msContains : msSuffix) : (FTrail ? msPrefix : msExact);
}

bool TEventMask::Matches(std::string_view text) const
{
    const size_t n = FLiteral.size();
    switch (FShape) {
    case msNone:
        return false;
    case msAll:
        return true;
    case msExact:
        return text.size() == n && SameAt(text, 0, FLiteral);
    case msPrefix:
        return text.size() >= n && SameAt(text, 0, FLiteral);
    case msSuffix:
        return text.size() >= n && SameAt(text, text.size() - n, FLiteral);
    case msContains:
        return Find(text, 0, FLiteral) != std::string_view::npos;
    case msStars: {
        // The pieces in order, each as early as it occurs: the first at the start and the last
        // at the end where the mask has no star there.
        size_t from = 0, end = text.size();
        size_t first = 0, last = FPieces.size();
        // Without a leading star, the first piece is anchored at 0 and the loop skips it.
        if (!FLead) {
            if (text.size() < FPieces.front().size() || !SameAt(text, 0, FPieces.front()))
                return false;
            from = FPieces.front().size();
            first = 1;
        }
        if (!FTrail) {
            const std::string& tail = FPieces.back();
            // Requiring end >= from + tail.size() keeps the tail from overlapping the anchored
            // head. For example, "ab*ba" against "aba" gives from 2 and end 3, so 3 < 4 fails.
            if (end < from + tail.size() || !SameAt(text, end - tail.size(), tail))
                return false;
            end -= tail.size();
            --last;
        }
        // Cutting the text at end keeps the middle pieces from being found inside the tail.
        const std::string_view middle = text.substr(0, end);
        for (size_t i = first; i < last; ++i) {
            // Taking each piece at its earliest place is enough, since this leaves the most room
            // for the pieces after it.
            const size_t at = Find(middle, from, FPieces[i]);
            if (at == std::string_view::npos)
                return false;
            from = at + FPieces[i].size();
        }
        return true;
    }
    case msGeneral:
        break;
    }
    return strmatch(FPattern, text);
}
