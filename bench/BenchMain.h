#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <unistd.h>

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

// A field of /proc/<pid>/status ("VmRSS", "VmHWM", "RssAnon", "RssFile"), in MB.
inline double StatusMB(qint64 pid, const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ":"))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// CPU time the process has used so far (user and system), in seconds.
inline double CpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK)) : 0;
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
