#pragma once

#include <cstdint>
#include <string_view>

// When the received line being handled happened, as its server said (the "time" tag): what is
// shown and logged for it carries that time instead of the moment it was read. Plain state of
// the one event-loop thread, set around the handling of one line.

// Milliseconds since the epoch, or 0 when the line gave no usable time.
int64_t LineTimeMs();
// The line's time when it gave one, else now.
int64_t LineTimeOrNowMs();

// Sets the line time for as long as it lives (0: none); nested scopes restore the outer one.
class TLineTimeScope
{
public:
    explicit TLineTimeScope(int64_t ms);
    ~TLineTimeScope();
    TLineTimeScope(const TLineTimeScope&) = delete;
    TLineTimeScope& operator=(const TLineTimeScope&) = delete;

private:
    int64_t FSaved;
};

// "2026-12-13T03:00:00.123Z" (ISO 8601: fraction optional and of any length, "Z", "+hh:mm",
// "-hh:mm" or no zone read as UTC) as milliseconds since the epoch; 0 for anything else,
// including dates outside the years 1970 to 9999. Allocates nothing.
int64_t ParseIsoTimeMs(std::string_view text);
