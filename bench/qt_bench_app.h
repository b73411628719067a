#pragma once
// The application object, the event pump and the drawing thread's clock the window
// benchmarks share: offscreen unless the caller chose a platform, made once per process.

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>
#include <ctime>
#include <functional>

namespace wing::bench {

inline void EnsureApp(const char* program) {
    static QApplication* app = [program] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char* argv[] = {const_cast<char*>(program), nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
}

// Runs the event loop until `done` holds; false when `ms` passed first.
inline bool Pump(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done()) QThread::usleep(200);
    }
    return true;
}

// The CPU time of the calling thread: what a frame costs the thread that draws it, which
// other work on the machine does not stretch as it stretches the wall time.
inline double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The CPU time of every thread of the process: what work spread over the cores costs.
inline double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace wing::bench
