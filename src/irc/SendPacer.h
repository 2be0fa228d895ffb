#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <string>
#include <string_view>

// The paced send queue of a connection: a timer that runs from construction to destruction,
// connected or not, and calls OnTick every Interval() ms. The owner decides what a tick sends.
//
// Two queues: the user's own lines and commands, and automatic answers to peers (CTCP
// replies, DCC negotiation). A tick takes an own line whenever one waits; automatic answers
// go only when none does, at most one per AutoIntervalMs whatever the pacer's interval, and at
// most MaxAutoLines wait: a flood from many nicks can neither push the user's lines back nor
// pile up in memory.
class TSendPacer : public QObject
{
    Q_OBJECT

public:
    explicit TSendPacer(QObject* parent = nullptr);

    std::function<void()> OnTick;

    int Interval() const { return FInterval; }
    // Restarts the timer only when the period really changes.
    void SetInterval(int ms);

    std::deque<std::string>& Queue() { return FQueue; }
    const std::deque<std::string>& Queue() const { return FQueue; }
    const std::deque<std::string>& AutoQueue() const { return FAutoQueue; }

    static constexpr size_t MaxAutoLines = 30;
    // Two answers a second at most: what a server's flood limits let a client keep up.
    int AutoIntervalMs = 500;

    enum class TAutoResult { Queued, Dropped, DroppedFirst };
    // DroppedFirst: the first line dropped since the automatic queue last ran empty (the one
    // to tell the user about).
    TAutoResult QueueAutomatic(std::string_view line);

    bool Empty() const { return FQueue.empty() && FAutoQueue.empty(); }
    void Clear();
    // The line this tick sends, own lines first; false when nothing may go now.
    bool TakeNext(std::string& line);

private:
    QTimer FTimer;
    int FInterval = 500;
    std::deque<std::string> FQueue;
    std::deque<std::string> FAutoQueue;
    QElapsedTimer FLastAuto; // when the last automatic line went
    bool FDropping = false;  // lines were dropped since the queue last ran empty
};
