#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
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

// The program the whole-program benchmarks start: NIMBAL_BENCH_BINARY names another build to
// compare with, else the one built beside them.
inline QString BenchBinary()
{
    const QString other = qEnvironmentVariable("NIMBAL_BENCH_BINARY");
    return other.isEmpty() ? QStringLiteral(NIMBAL_BINARY) : other;
}

// Starts the real program (binary) on a launch file in the program folder home: headless, or
// with its windows on the X display. What it prints goes nowhere.
inline void StartProgram(QProcess& nimbal, const QString& binary, const QString& home, const QString& launch, bool gui)
{
    nimbal.setStandardOutputFile(QProcess::nullDevice());
    QStringList arguments{QStringLiteral("--home"), home, launch};
    if (!gui)
        arguments.prepend(QStringLiteral("--headless"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (gui)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    nimbal.setProcessEnvironment(env);
    nimbal.start(binary, arguments);
}
