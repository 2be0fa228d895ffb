/*
 * Runs the pacing timer and hands out queued lines. The owner's OnTick calls TakeNext, and each
 * call yields at most one line, own lines taking priority over automatic ones.
 */
#include "irc/SendPacer.h"

TSendPacer::TSendPacer(QObject* parent) : QObject(parent)
{
    // A precise timer keeps ticks close to the set period instead of letting Qt coalesce them.
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        if (OnTick)
            OnTick();
    });
    FTimer.start(FInterval);
}

void TSendPacer::SetInterval(int ms)
{
    // Periods below 1 ms are raised to 1.
    if (ms < 1)
        ms = 1;
    if (ms == FInterval)
        return;
    FTimer.stop();
    FInterval = ms;
    FTimer.start(FInterval);
}

TSendPacer::TAutoResult TSendPacer::QueueAutomatic(std::string_view line)
{
    // Only the first refusal since the queue last ran empty reports DroppedFirst; TakeNext and
    // Clear reset FDropping.
    if (FAutoQueue.size() >= MaxAutoLines) {
        if (FDropping)
            return TAutoResult::Dropped;
        FDropping = true;
        return TAutoResult::DroppedFirst;
    }
    FAutoQueue.emplace_back(line);
    return TAutoResult::Queued;
}

void TSendPacer::Clear()
{
    FQueue.clear();
    FAutoQueue.clear();
    FDropping = false;
}

bool TSendPacer::TakeNext(std::string& line)
{
    if (!FQueue.empty()) {
        line = std::move(FQueue.front());
        FQueue.pop_front();
        return true;
    }
    if (FAutoQueue.empty()) {
        // Running empty is what rearms the DroppedFirst report.
        FDropping = false;
        return false;
    }
    // Timers fire a little early now and then: a tenth of slack keeps the rate without
    // skipping a whole tick.
    if (FLastAuto.isValid() && FLastAuto.elapsed() < AutoIntervalMs * 9 / 10)
        return false;
    // With AutoIntervalMs at 500, the check above lets the next automatic line go once 450 ms have
    // passed. The clock restarts only when an automatic line actually goes.
    FLastAuto.start();
    line = std::move(FAutoQueue.front());
    FAutoQueue.pop_front();
    return true;
}
