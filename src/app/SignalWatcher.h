#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a Qt signal on the event loop, so the program can stop in
// order (settings saved, logs closed, connections quit) instead of dying mid-write.
class TSignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit TSignalWatcher(QObject* parent = nullptr);
    ~TSignalWatcher() override;

Q_SIGNALS:
    void StopRequested(int signalNumber);

private:
    void ReadSignal();
    QSocketNotifier* FNotifier = nullptr;
};
