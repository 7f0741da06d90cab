// Speed of reading `mas list` and `mas outdated` output. Both parsers run on the GUI thread, so a
// hostile line (a long run of "(" and arrows, 180 KB) must cost about as much as reading it once,
// never time that grows with the square of its length.
#include "services/MASService.h"

#include <benchmark/benchmark.h>

using namespace zendry;

namespace {

// "1 (a -> (a -> ... b) x": every "(" could start the version group, none does.
QString hostileOutdatedLine() { return QStringLiteral("1 ") + QStringLiteral("(a -> ").repeated(30000) + QStringLiteral("b) x"); }
// The same, closed at the end, so that the group is there and spans the whole line.
QString hostileClosedLine() { return QStringLiteral("1 ") + QStringLiteral("(a -> ").repeated(30000) + QStringLiteral("b)"); }

QString typicalOutdated(int lines) {
    QString out;
    for (int i = 0; i < lines; ++i)
        out += QStringLiteral("%1 Application Number %2 (Pro) (%3.0.1 -> %3.1.0)\n").arg(400000000 + i).arg(i).arg(i % 20);
    return out;
}

void BM_ParseOutdatedHostileLine(benchmark::State &state) {
    const QString line = hostileOutdatedLine();
    for (auto _ : state) benchmark::DoNotOptimize(MASService::parseOutdatedOutput(line));
    state.SetBytesProcessed(state.iterations() * line.size() * qint64(sizeof(QChar)));
}
BENCHMARK(BM_ParseOutdatedHostileLine)->Unit(benchmark::kMicrosecond);

void BM_ParseOutdatedHostileClosedLine(benchmark::State &state) {
    const QString line = hostileClosedLine();
    for (auto _ : state) benchmark::DoNotOptimize(MASService::parseOutdatedOutput(line));
    state.SetBytesProcessed(state.iterations() * line.size() * qint64(sizeof(QChar)));
}
BENCHMARK(BM_ParseOutdatedHostileClosedLine)->Unit(benchmark::kMicrosecond);

void BM_ParseListHostileLine(benchmark::State &state) {
    const QString line = QStringLiteral("1 ") + QStringLiteral("(a").repeated(90000) + QStringLiteral(" x");
    for (auto _ : state) benchmark::DoNotOptimize(MASService::parseListOutput(line));
    state.SetBytesProcessed(state.iterations() * line.size() * qint64(sizeof(QChar)));
}
BENCHMARK(BM_ParseListHostileLine)->Unit(benchmark::kMicrosecond);

void BM_ParseOutdatedTypical(benchmark::State &state) {
    const QString output = typicalOutdated(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(MASService::parseOutdatedOutput(output));
}
BENCHMARK(BM_ParseOutdatedTypical)->Arg(50)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
