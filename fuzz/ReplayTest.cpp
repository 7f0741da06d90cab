// Feeds every file of the fuzz corpus (fuzz/corpus/<Reader>/) through its reader's harness, as an
// ordinary test: the seeds and every input that once broke a reader keep being read.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>

#include "FuzzReaders.h"

#define ZENDRY_DECLARE_HARNESS(reader) extern "C" int zendryFuzz##reader(const uint8_t *data, size_t size);
ZENDRY_FUZZ_READERS(ZENDRY_DECLARE_HARNESS)
#undef ZENDRY_DECLARE_HARNESS

namespace {

struct Harness {
    const char *reader;
    int (*run)(const uint8_t *, size_t);
};

#define ZENDRY_HARNESS_ENTRY(reader) Harness{#reader, &zendryFuzz##reader},
const Harness kHarnesses[] = {ZENDRY_FUZZ_READERS(ZENDRY_HARNESS_ENTRY)};
#undef ZENDRY_HARNESS_ENTRY

void PrintTo(const Harness &harness, std::ostream *out) { *out << harness.reader; }

class FuzzCorpusReplay : public ::testing::TestWithParam<Harness> {};

TEST_P(FuzzCorpusReplay, ReadsEveryFileOfItsCorpus) {
    const Harness harness = GetParam();
    const QDir dir(QStringLiteral(ZENDRY_FUZZ_CORPUS_DIR "/") + QLatin1String(harness.reader));
    const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << "no corpus in " << dir.path().toStdString();
    for (const QFileInfo &info : files) {
        // Named before it is read: a crash ends the process, and this line says which file did it.
        std::fprintf(stderr, "replaying %s\n", qPrintable(info.filePath()));
        QFile file(info.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << info.filePath().toStdString();
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(harness.run(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())), 0)
            << info.filePath().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, FuzzCorpusReplay, ::testing::ValuesIn(kHarnesses),
                         [](const ::testing::TestParamInfo<Harness> &info) { return std::string(info.param.reader); });

} // namespace
