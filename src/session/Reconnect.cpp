/*
 * Runs the retry timer for lost connections. LoggedIn arms it and starts the uptime clock.
 * Schedule counts the attempt and starts a single-shot wait from WaitMs. The timeout then calls
 * OnRetry. Stop disarms it and clears both the count and the clock.
 */
#include "session/Reconnect.h"

#include <QRandomGenerator>

#include <algorithm>

TReconnect::TReconnect(QObject* parent) : QObject(parent)
{
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        if (OnRetry)
            OnRetry();
    });
}

int TReconnect::WaitMs(int attempt, double jitter, int firstMs, int maxMs)
{
    int64_t wait = firstMs;
    // Doubling stops once the wait reaches maxMs, which keeps the 64-bit value from growing
    // without bound. Attempt 3 with 2000 gives 8000, and a jitter of 0.5 takes off 1000, leaving
    // 7000.
    for (int i = 1; i < attempt && wait < maxMs; ++i)
        wait *= 2;
    wait = std::min<int64_t>(wait, maxMs);
    jitter = std::clamp(jitter, 0.0, 1.0);
    return int(wait - int64_t(double(wait) * 0.25 * jitter));
}

void TReconnect::LoggedIn()
{
    FTimer.stop();
    FArmed = true;
    FUpSince.start();
}

void TReconnect::Stop()
{
    FTimer.stop();
    FArmed = false;
    FAttempt = 0;
    FUpSince.invalidate();
}

int TReconnect::Schedule()
{
    if (FUpSince.isValid()) {
        // The first loss after a login: a connection that stayed up long enough starts over.
        if (FUpSince.elapsed() >= StableMs)
            FAttempt = 0;
        FUpSince.invalidate();
    }
    ++FAttempt;
    const int wait = WaitMs(FAttempt, QRandomGenerator::global()->generateDouble(), FirstWaitMs, MaxWaitMs);
    FTimer.start(wait);
    return wait;
}
