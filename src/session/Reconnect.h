#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

// When a connection that had logged in is lost (not ended by the user), tries again after
// growing waits: FirstWaitMs doubling up to MaxWaitMs, each shortened by up to a quarter at
// random so that many clients cut off together do not all come back at the same moment. A
// login resets the waits only once the connection stayed up for StableMs: a server that drops
// every client a moment after login is tried less and less often.
class TReconnect : public QObject
{
    Q_OBJECT
public:
    explicit TReconnect(QObject* parent = nullptr);

    int FirstWaitMs = 2000;
    int MaxWaitMs = 5 * 60 * 1000;
    int StableMs = 60 * 1000;

    // The wait before try number attempt (1, 2, ...); jitter in [0, 1) takes off up to a quarter.
    static int WaitMs(int attempt, double jitter, int firstMs = 2000, int maxMs = 5 * 60 * 1000);

    // A login: later losses are tried again.
    void LoggedIn();
    // The user ended the connection (or started another one): nothing is tried any more.
    void Stop();
    // Whether a loss now is to be tried again.
    bool Armed() const { return FArmed; }
    bool Waiting() const { return FTimer.isActive(); }
    int Attempt() const { return FAttempt; }
    // The connection is gone and no attempt runs: the next try is scheduled; its wait in ms.
    int Schedule();

    // The wait is over: connect now.
    std::function<void()> OnRetry;

private:
    QTimer FTimer;
    QElapsedTimer FUpSince;
    bool FArmed = false;
    int FAttempt = 0;
};
