#pragma once
// Every capture the tests hold: the fixtures of tests/data/capture (not
// their expected CSVs) and the seeds of the capture fuzz targets.
#include <QDir>
#include <QString>
#include <QStringList>

inline QStringList captureTestFiles()
{
    QStringList files;
    const QDir fixtures(QStringLiteral(GW_TESTDATA_DIR "/capture"));
    for (const QString &f : fixtures.entryList(QDir::Files, QDir::Name))
        if (!f.endsWith(QLatin1String(".csv")))
            files << fixtures.filePath(f);
    const QDir seeds(QStringLiteral(GW_SOURCE_DIR "/tests/fuzz/seeds"));
    for (const QString &target : seeds.entryList({QStringLiteral("fuzz_capture_*")}, QDir::Dirs, QDir::Name)) {
        const QDir d(seeds.filePath(target));
        for (const QString &f : d.entryList(QDir::Files, QDir::Name))
            files << d.filePath(f);
    }
    return files;
}
