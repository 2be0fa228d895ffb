/*
 * Reads standard input one character at a time on its own thread, splits at LF and drops a
 * trailing CR. A last line without a line end is still emitted when input ends.
 */
#include "app/StdinReader.h"

#include <cstdio>

TStdinReader::TStdinReader(QObject* parent) : QThread(parent) {}

void TStdinReader::run()
{
    QByteArray line;
    int c;
    while ((c = std::getchar()) != EOF) {
        if (c == '\n') {
            if (line.endsWith('\r'))
                line.chop(1);
            Q_EMIT LineRead(line);
            line.clear();
        } else if (line.size() < (1 << 20)) { // a runaway line is cut, not grown forever
            line.append(char(c));
        }
    }
    if (!line.isEmpty())
        Q_EMIT LineRead(line);
}
