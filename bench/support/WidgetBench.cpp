/*
 * Creates the Qt application a benchmark program needs, picks how card files are read, then runs
 * Google Benchmark inside it; processEventsUntil lets a benchmark wait on the event loop.
 */
#include "support/WidgetBench.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/reading/CardReads.h"
#include "reader/ReaderWork.h"

namespace sorvela::bench {

namespace {

int runInsideApplication(int argc, char** argv) {
    chooseCardReads(argc, argv);
    // chooseCardReads runs first, so --in-process is already gone from argv when the benchmark
    // library parses it.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace

int runWidgetBenchmarks(int argc, char** argv) {
    // An existing platform choice is kept; only an unset one becomes offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The application must exist before the benchmarks run and lives until they return.
    QApplication app(argc, argv);
    return runInsideApplication(argc, argv);
}

int runCoreBenchmarks(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return runInsideApplication(argc, argv);
}

void chooseCardReads(int& argc, char** argv) {
    const auto flag = std::find_if(argv + 1, argv + argc, [](const char* argument) {
        return std::strcmp(argument, "--in-process") == 0;
    });
    if (flag == argv + argc) {
        CardReads::startReaders();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return;
    }
    CardReads::readInThisProcess(
        [](const ReaderProtocol::Request& request) { return ReaderWork::answer(request, {}); });
    // Shifts the arguments after the flag one place left over it, then shortens argc.
    std::copy(flag + 1, argv + argc, flag);
    --argc;
}

bool processEventsUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        // Each turn waits at most 1 ms, so the condition is rechecked often; the timeout is
        // checked before each turn.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

}  // namespace sorvela::bench
