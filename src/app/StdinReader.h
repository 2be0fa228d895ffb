#pragma once

#include <QObject>
#include <QThread>

// Reads standard input line by line on a thread of its own (blocking reads work the same on
// every platform) and hands each line to the event loop. The end of input only ends reading.
class TStdinReader : public QThread
{
    Q_OBJECT
public:
    explicit TStdinReader(QObject* parent = nullptr);

Q_SIGNALS:
    // Without its line end; delivered on the receiver's thread.
    void LineRead(const QByteArray& line);

protected:
    void run() override;
};
