#pragma once

#include <QCoreApplication>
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
