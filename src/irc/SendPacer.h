#pragma once

#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <string>

// The paced send queue of a connection: a timer that runs from construction to destruction,
// connected or not, and calls OnTick every Interval() ms. The owner decides what a tick sends.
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

private:
    QTimer FTimer;
    int FInterval = 500;
    std::deque<std::string> FQueue;
};
