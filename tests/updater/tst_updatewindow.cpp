// The updater's window driven in-process over an in-memory line: modes,
// status lines, the sequence's order and stops, closing while it runs.
#include "UpdaterMessages.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <thread>

namespace {
struct Recorder {
    QStringList shown;
    bool answer = true;
    Recorder()
    {
        UpdaterMessages::setHandler([this](UpdaterMessages::Kind, const QString &t) {
            shown << t;
            return answer;
        });
    }
    ~Recorder() { UpdaterMessages::setHandler(nullptr); }
};

bool waitEnd(TFUpdate &w, int ms = 20000)
{
    QSignalSpy ended(&w, &TFUpdate::sequenceEnded);
    return ended.count() > 0 || ended.wait(ms);
}

// The sequence runs in nested event loops, so a test acts from a timer that
// fires inside them.
void whenTrue(QObject *owner, std::function<bool()> cond, std::function<void()> action)
{
    auto *t = new QTimer(owner);
    QObject::connect(t, &QTimer::timeout, owner, [t, cond, action] {
        if (!cond())
            return;
        t->stop();
        action();
    });
    t->start(20);
}

QString colour(QLabel *l)
{
    return l->palette().color(QPalette::WindowText).name();
}
} // namespace

class TestUpdateWindow : public QObject
{
    Q_OBJECT
private slots:
    void modes()
    {
        WindowFixture fx;
        Recorder rec;
        {
            auto w = fx.window({});
            QCOMPARE(w->windowTitle(), QString("DI40926 Serial Update"));
            QVERIFY(w->Panel_Button->isVisible());
            QVERIFY(!w->Panel_Auto->isVisible());
            // The window's own size, unless the fonts here need more room.
            QCOMPARE(w->width(), 442);
            QVERIFY(w->height() >= 237);
            if (w->LHowTo->heightForWidth(409) <= 193)
                QCOMPARE(w->height(), 237);
            QVERIFY(!w->T_Avvio_Auto->isActive());
            // Not an empty window: it says how it is started, all of it shown.
            QVERIFY(w->LHowTo->isVisible());
            QVERIFY(w->LHowTo->text().contains("Update Device"));
            QVERIFY(w->LHowTo->text().contains("Ser_40918_Update PORT FW|NO"));
            QVERIFY(w->LHowTo->heightForWidth(w->LHowTo->width()) <= w->LHowTo->height());
            QVERIFY(w->rect().contains(w->LHowTo->mapTo(w.get(), w->LHowTo->rect().bottomRight())));
        }
        {
            auto w = fx.window(fx.all());
            QVERIFY(!w->Panel_Button->isVisible());
            QVERIFY(w->Panel_Auto->isVisible());
            QCOMPARE(w->size(), QSize(402, 162));
            QVERIFY(w->T_Avvio_Auto->isActive());
            QCOMPARE(w->T_Avvio_Auto->interval(), 300);
            QCOMPARE(w->T_Auto->interval(), 100);
            QCOMPARE(w->GPB->value(), 0);
            QCOMPARE(w->LInit->text(), QString("Waiting..."));
            QVERIFY(w->findChild<QLabel *>("LFirm")->font().bold());
            w->grab().save(QDir::temp().filePath("gw-updater-window.png"));
        }
        QVERIFY(rec.shown.isEmpty());
        auto w = fx.window({"\\\\.\\COM4", "NO", "FR", "NO", "PR", fx.firmFile, fx.binDir});
        QCOMPARE(w->mode(), CommandLine::Mode::NothingToDo);
        QCOMPARE(rec.shown, QStringList{"Error!!! No update must do into device."});
        QVERIFY(!w->T_Avvio_Auto->isActive());
        QTest::qWait(100);
        QVERIFY(fx.line->openedDevice().isEmpty()); // the port is never opened
    }

    void statusTextsAndColours()
    {
        WindowFixture fx;
        auto w = fx.window({});
        const struct {
            int code;
            const char *fw, *pr, *colour;
        } rows[] = {
            {0, "Not Used", "Not Used", "#808080"},
            {1, "Waiting...", "Waiting...", "#000000"},
            {2, "OK", "OK", "#00ff00"},
            {3, "Write in Progress...", "Write in Progress...", "#008000"},
            {4, "Read in Progress...", "Read in Progress...", "#0000ff"},
            {5, "Error", "Error", "#ff0000"},
            {6, "Error After Read", "Error After Read", "#ff0000"},
            {7, "File Firmware not found", "File Project not found", "#ff0000"},
        };
        for (const auto &r : rows) {
            w->ShowStatus(r.code % 3, r.code, r.code);
            QCOMPARE(w->LFirm->text(), QString(r.fw));
            QCOMPARE(w->LProj->text(), QString(r.pr));
            QCOMPARE(colour(w->LFirm), QString(r.colour));
            QCOMPARE(colour(w->LProj), QString(r.colour));
        }
        const char *init[][2] = {{"Waiting...", "#000000"}, {"OK", "#00ff00"}, {"Device Not Found", "#ff0000"}};
        for (int c = 0; c < 3; ++c) {
            w->ShowStatus(c, 0, 0);
            QCOMPARE(w->LInit->text(), QString(init[c][0]));
            QCOMPARE(colour(w->LInit), QString(init[c][1]));
        }
    }

    void fullSequence()
    {
        WindowFixture fx;
        auto w = fx.window(fx.all());
        QVERIFY(waitEnd(*w));
        QCOMPARE(w->LInit->text(), QString("OK"));
        QCOMPARE(w->LFirm->text(), QString("OK"));
        QCOMPARE(w->LProj->text(), QString("OK"));
        QCOMPARE(w->outcome(), 0);
        QCOMPARE(w->GPB->value(), 100);
        QCOMPARE(fx.device.memory.mid(0x4000, 1000), QByteArray(1000, '\x5A'));
        QCOMPARE(fx.device.memory.mid(0x24000, 675), QByteArray(675, '\x3C'));
        QCOMPARE(fx.line->openedDevice(), QString("\\\\.\\COM4"));
        QVERIFY(fx.scratch().isEmpty());
        QVERIFY(w->isVisible()); // without --exit-when-done the window stays
    }

    void sequenceStops_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("firm");
        QTest::addColumn<QString>("proj");
        QTest::addColumn<QString>("fault"); // shown below the progress bar, empty: none
        QTest::newRow("firmware missing")
            << "no firmware" << "File Firmware not found" << "Waiting..."
            << "Firmware fw.sim not found in {dir} nor in {dir}/program/MASTER";
        QTest::newRow("firmware only in MASTER beside the program") << "fw beside program" << "OK" << "OK" << "";
        QTest::newRow("bin folder without separator")
            << "bin without /" << "OK" << "File Project not found" << "Project image not found: {dir}/binbank.bin";
        QTest::newRow("firmware read back differs") << "device drops bits" << "Error After Read" << "Waiting..." << "";
        QTest::newRow("device refuses every block")
            << "device refuses" << "Error" << "Waiting..."
            << "Firmware write: block 1 of 8 (address 0x004000) failed 10 times: the device did not acknowledge the block";
        QTest::newRow("project read-back silent at its third block")
            << "project read silent" << "OK" << "Error"
            << "Project read-back: block 3 of 6 (address 0x024100) failed 10 times: no reply from the device within "
               "500 ms";
        QTest::newRow("firmware off") << "FW off" << "Not Used" << "OK" << "";
    }
    void sequenceStops()
    {
        QFETCH(QString, change);
        QFETCH(QString, firm);
        QFETCH(QString, proj);
        QFETCH(QString, fault);
        WindowFixture fx;
        fault.replace("{dir}", fx.dir.path());
        if (fault.contains('/'))
            fault = QDir::toNativeSeparators(fault);
        QStringList params = fx.all();
        if (change == "no firmware")
            QFile::remove(fx.firmFile);
        if (change == "fw beside program") {
            QVERIFY(QDir().mkpath(fx.dir.filePath("program/MASTER")));
            QVERIFY(QFile::rename(fx.firmFile, fx.dir.filePath("program/MASTER/fw.sim")));
        }
        if (change == "bin without /")
            params[6].chop(1);
        if (change == "FW off")
            params[1] = "NO";
        if (change == "device drops bits")
            // The first firmware block reads back with one bit changed.
            fx.device.fault = [&fx](int, const QByteArray &f) {
                if (!f.startsWith("00004000" "03"))
                    return QByteArray();
                QByteArray block = fx.device.memory.mid(0x4000, 128);
                block[5] = char(block[5] ^ 1);
                uint8_t sum = 0;
                for (char c : block)
                    sum ^= uint8_t(c);
                return block.toHex().toUpper() + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper();
            };
        if (change == "device refuses")
            fx.device.fault = [](int, const QByteArray &) { return QByteArray("02 ERR.\r"); };
        if (change == "project read silent")
            fx.device.fault = [](int, const QByteArray &f) {
                return f.startsWith("00024100" "03") ? QByteArray("") : QByteArray();
            };
        auto w = fx.window(params);
        QVERIFY(waitEnd(*w));
        QCOMPARE(w->LInit->text(), QString("OK"));
        QCOMPARE(w->LFirm->text(), firm);
        QCOMPARE(w->LProj->text(), proj);
        QCOMPARE(w->LFault->isVisible(), !fault.isEmpty());
        if (!fault.isEmpty()) {
            QCOMPARE(w->LFault->text(), fault);
            QCOMPARE(w->LFault->accessibleDescription(), fault);
            // Whole inside the window, below the progress bar.
            QVERIFY(w->rect().contains(w->LFault->geometry()));
            QVERIFY(w->LFault->geometry().top() > w->GPB->geometry().bottom());
        }
        QCOMPARE(w->outcome(), firm == "OK" || firm == "Not Used" ? (proj == "OK" ? 0 : 1) : 1);
        QVERIFY(fx.scratch().isEmpty());
    }

    void deviceNotFound()
    {
        WindowFixture fx;
        fx.line->openSucceeds = false;
        auto w = fx.window(fx.all());
        QVERIFY(waitEnd(*w));
        QCOMPARE(w->LInit->text(), QString("Device Not Found"));
        QCOMPARE(w->LFirm->text(), QString("Waiting..."));
        QCOMPARE(w->LProj->text(), QString("Waiting..."));
        QVERIFY(fx.line->written().isEmpty());
    }

    void closingWhileRunningAsks()
    {
        WindowFixture fx;
        WindowFixture::put(fx.firmFile, QByteArray(16 * 1024, '\x11'));
        // Slow reads, so the read-back is seen while it runs.
        fx.device.fault = [](int, const QByteArray &f) {
            if (f.mid(8, 2) == "03")
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return QByteArray();
        };
        Recorder rec;
        rec.answer = false;
        auto w = fx.window(fx.all());
        QSignalSpy quit(w.get(), &TFUpdate::quitRequested);
        int scratchWhileRunning = -1;
        bool stillRunning = false;
        whenTrue(w.get(), [&] { return w->LFirm->text() == "Read in Progress..."; }, [&] {
            w->close(); // answered "no"
            stillRunning = w->isVisible() && w->sequenceRunning();
            scratchWhileRunning = int(fx.scratch().size());
            rec.answer = true;
            w->close(); // asked again and confirmed
        });
        QVERIFY(quit.wait(20000));
        QCOMPARE(rec.shown, (QStringList{"An update is in progress. Stop it?", "An update is in progress. Stop it?"}));
        QVERIFY(stillRunning);
        QCOMPARE(scratchWhileRunning, 1);
        QCOMPARE(quit.first().first().toInt(), 1);
        QVERIFY(!w->sequenceRunning());
        QVERIFY(fx.scratch().isEmpty()); // the read-back cut short is gone
        QCOMPARE(w->LProj->text(), QString("Waiting..."));
        QVERIFY(!w->isVisible());
    }

    void closingWhenDoneDoesNotAsk()
    {
        WindowFixture fx;
        Recorder rec;
        auto w = fx.window(fx.all("NO", "NO"));
        QSignalSpy quit(w.get(), &TFUpdate::quitRequested);
        QVERIFY(waitEnd(*w));
        w->close();
        QVERIFY(rec.shown.isEmpty());
        QCOMPARE(quit.count(), 1);
        QCOMPARE(quit.first().first().toInt(), 0);
    }

    void stopWithoutAsking()
    {
        WindowFixture fx;
        WindowFixture::put(fx.firmFile, QByteArray(16 * 1024, '\x11'));
        Recorder rec;
        auto w = fx.window(fx.all());
        QSignalSpy quit(w.get(), &TFUpdate::quitRequested);
        whenTrue(w.get(), [&] { return w->LFirm->text() == "Write in Progress..."; }, [&] { w->StopAndQuit(); });
        QVERIFY(quit.wait(20000));
        QVERIFY(rec.shown.isEmpty());
        QCOMPARE(quit.first().first().toInt(), 1);
        QCOMPARE(w->LFirm->text(), QString("Write in Progress..."));
        QVERIFY(fx.device.memory.mid(0x4000 + 16 * 1024 - 128, 128) != QByteArray(128, '\x11'));
    }
};

QTEST_MAIN(TestUpdateWindow)
#include "tst_updatewindow.moc"
