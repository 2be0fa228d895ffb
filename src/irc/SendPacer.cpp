#include "irc/SendPacer.h"

TSendPacer::TSendPacer(QObject* parent) : QObject(parent)
{
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        if (OnTick)
            OnTick();
    });
    FTimer.start(FInterval);
}

void TSendPacer::SetInterval(int ms)
{
    if (ms < 1)
        ms = 1;
    if (ms == FInterval)
        return;
    FTimer.stop();
    FInterval = ms;
    FTimer.start(FInterval);
}
