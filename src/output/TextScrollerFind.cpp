// Finding in the stored lines of an output: the find bar and /find read the stored lines,
// never the laid-out rows, and cost nothing while no search is open.
#include "output/TextScroller.h"

int TTextScroller::Find(const TFindQuery& query, std::string* error)
{
    FHits.clear();
    FHitIndex = -1;
    const TFindMatcher matcher(query);
    if (!matcher.Valid()) {
        if (error)
            *error = matcher.Error();
        Q_EMIT RepaintRequested();
        return -1;
    }
    for (size_t i = 0; i < FStore.size(); ++i)
        matcher.Match(FFirstSeq + uint32_t(i), Parsed(i).Text(), FHits);
    if (!FHits.empty()) {
        FHitIndex = int(FHits.size()) - 1;
        ShowLine(FHits.back().LineSeq);
    }
    Q_EMIT RepaintRequested();
    return int(FHits.size());
}

void TTextScroller::FindStep(bool older)
{
    // Hits whose lines the buffer limit has dropped since are passed over.
    const int count = int(FHits.size());
    for (int tried = 0; tried < count; ++tried) {
        FHitIndex = FHitIndex < 0 ? count - 1 : (FHitIndex + (older ? count - 1 : 1)) % count;
        if (StoredBySeq(FHits[size_t(FHitIndex)].LineSeq)) {
            ShowLine(FHits[size_t(FHitIndex)].LineSeq);
            Q_EMIT RepaintRequested();
            return;
        }
    }
    FHitIndex = -1;
}

void TTextScroller::EndFind()
{
    if (FHits.empty() && FHitIndex < 0)
        return;
    std::vector<TFindHit>().swap(FHits);
    FHitIndex = -1;
    Q_EMIT RepaintRequested();
}

void TTextScroller::ShowLine(uint32_t seq)
{
    if (!StoredBySeq(seq))
        return;
    CompleteLayout();
    const std::deque<TDrawLine>& rows = Rows();
    auto first = std::lower_bound(rows.begin(), rows.end(), seq,
                                  [](const TDrawLine& r, uint32_t s) { return r.LineSeq < s; });
    if (first == rows.end())
        return;
    auto last = first;
    while (last + 1 != rows.end() && (last + 1)->LineSeq == seq)
        ++last;
    const int lastRow = int(last - rows.begin());
    if (lastRow <= FBottomRow && lastRow > FBottomRow - PageRows() + 1 && int(first - rows.begin()) > FBottomRow - PageRows())
        return; // already in view
    SetBottom(lastRow + PageRows() / 2);
}
