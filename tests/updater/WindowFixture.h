#pragma once
// The updater's window in this process, over an in-memory line to a
// simulated device, with a firmware file and a bank.bin to send.
#include "MemoryDevice.h"
#include "Unit1.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

struct WindowFixture {
    QTemporaryDir dir;
    MemoryDevice device;
    std::shared_ptr<MemoryLine> line = device.line();
    QString firmFile, binDir;

    explicit WindowFixture(int firmSize = 1000, int projSize = 675)
    {
        QDir(dir.path()).mkpath("bin");
        firmFile = dir.filePath("fw.sim");
        binDir = dir.filePath("bin") + "/";
        put(firmFile, QByteArray(firmSize, '\x5A'));
        put(binDir + "bank.bin", QByteArray(projSize, '\x3C'));
    }
    static void put(const QString &p, const QByteArray &d)
    {
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(d), qint64(d.size()));
    }
    // Every step on, as the automatic sequence's parameters.
    QStringList all(const QString &fw = "FW", const QString &fr = "FR") const
    {
        return {"\\\\.\\COM4", fw, fr, "PW", "PR", firmFile, binDir};
    }

    enum class Sequence { Starts, Held };
    // The window, shown. Held: its automatic sequence waits until the test
    // starts T_Avvio_Auto.
    std::unique_ptr<TFUpdate> window(const QStringList &params, Sequence sequence = Sequence::Starts)
    {
        auto w = std::make_unique<TFUpdate>(CommandLine::parse(params), nullptr,
                                            [l = line] { return std::make_unique<MemorySerialPort>(l); });
        // MASTER beside the "program" is the fixture's, never the test binary's.
        w->ProgramDir = dir.filePath("program");
        if (sequence == Sequence::Held)
            w->T_Avvio_Auto->stop();
        w->show();
        return w;
    }
    // Read-back scratch files beside the firmware file and in bin/.
    QStringList scratch() const
    {
        QStringList out;
        for (const QString &d : {dir.path(), dir.filePath("bin")})
            for (const QString &f : QDir(d).entryList({"*.b79"}))
                out << f;
        return out;
    }
};
