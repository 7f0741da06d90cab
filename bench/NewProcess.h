// Measurements of what a user meets right after starting the program: the benchmark program runs
// itself again as a child process ("--bench-child=NAME"), which does one thing for the first time
// in that process (no code paged in, no heap grown, no thread pool started) and prints its figures
// as "name value" lines. A benchmark runs such a child per iteration and reports the range.
#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zendry::bench {

inline constexpr const char *kChildFlag = "--bench-child=";

using ChildMain = int (*)();

inline std::map<std::string, ChildMain> &childMains() {
    static std::map<std::string, ChildMain> mains;
    return mains;
}

// Makes a child measurement known under a name (at namespace scope: `const ChildRegistration r{...};`).
struct ChildRegistration {
    ChildRegistration(const char *name, ChildMain main) { childMains()[name] = main; }
};

// In main(), once the application object exists: runs the child measurement named on the command
// line and gives its exit code, or none when this is not a child.
inline std::optional<int> runChildIfAsked() {
    const QString flag = QString::fromLatin1(kChildFlag);
    for (const QString &argument : QCoreApplication::arguments()) {
        if (!argument.startsWith(flag)) continue;
        const auto it = childMains().find(argument.mid(flag.size()).toStdString());
        return it == childMains().end() ? 2 : it->second();
    }
    return std::nullopt;
}

// A figure of the child, on standard output.
inline void printFigure(const char *name, double value) {
    std::printf("%s %.3f\n", name, value);
    std::fflush(stdout);
}

// The process's CPU time (user and system, every thread) and its minor page faults so far.
inline double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}
inline double minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt);
}
// The calling thread's own CPU time.
inline double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Runs this program as the named child with the environment; its figures, or none when it failed.
// A figure the child prints more than once (a step it repeats) is kept each time.
// ZENDRY_BENCH_CHILD_WRAPPER, when set, is a command line put before the child's (e.g. "perf record
// -g -o child.data --" to profile the first run itself).
inline std::optional<QMultiHash<QString, double>> runChild(const char *name, const QProcessEnvironment &environment) {
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList command = qEnvironmentVariable("ZENDRY_BENCH_CHILD_WRAPPER").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    command << QCoreApplication::applicationFilePath() << QString::fromLatin1(kChildFlag) + QString::fromLatin1(name);
    child.start(command.takeFirst(), command);
    if (!child.waitForFinished(300000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "child %s failed: %s\n", name, child.readAllStandardError().constData());
        return std::nullopt;
    }
    QMultiHash<QString, double> figures;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        bool ok = false;
        const double value = parts.size() == 2 ? parts[1].toDouble(&ok) : 0;
        if (ok) figures.insert(QString::fromLatin1(parts[0]), value);
    }
    return figures;
}

// The figures of several children, reported as the median ("<name>") and the highest
// ("<name>Max") of each, and the lowest for the names asked ("<name>Min").
class ChildFigures {
public:
    void add(const QMultiHash<QString, double> &figures) {
        for (auto it = figures.begin(); it != figures.end(); ++it) m_values[it.key()].push_back(it.value());
    }
    double median(const QString &name) const {
        std::vector<double> v = m_values.value(name);
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    void report(benchmark::State &state) const {
        for (auto it = m_values.begin(); it != m_values.end(); ++it) {
            std::vector<double> v = it.value();
            std::sort(v.begin(), v.end());
            const std::string name = it.key().toStdString();
            state.counters[name] = v[v.size() / 2];
            state.counters[name + "Min"] = v.front();
            state.counters[name + "Max"] = v.back();
        }
    }

private:
    QHash<QString, std::vector<double>> m_values;
};

// One child per iteration; the iteration's time is the child's figure `timeFigure`.
inline void measureInChildren(benchmark::State &state, const char *name, const QProcessEnvironment &environment, const char *timeFigure) {
    ChildFigures figures;
    for (auto _ : state) {
        const auto child = runChild(name, environment);
        if (!child) {
            state.SkipWithError("the child failed");
            return;
        }
        figures.add(*child);
        state.SetIterationTime(child->value(QString::fromLatin1(timeFigure)) / 1e3);
    }
    figures.report(state);
}

} // namespace zendry::bench
