#pragma once

#include <QCoreApplication>
#include <QFile>
#include <benchmark/benchmark.h>

// The main of a benchmark program that needs Qt's event loop (timers, sockets, processes).
#define NIMBAL_BENCHMARK_MAIN()                                                                                      \
    int main(int argc, char** argv)                                                                                  \
    {                                                                                                                \
        QCoreApplication app(argc, argv);                                                                            \
        benchmark::Initialize(&argc, argv);                                                                          \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))                                                      \
            return 1;                                                                                                \
        benchmark::RunSpecifiedBenchmarks();                                                                         \
        benchmark::Shutdown();                                                                                       \
        return 0;                                                                                                    \
    }

// The resident memory of a process, in KB (0 when it cannot be read).
inline long ResidentKB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}
