// "Export for PLC..." in the data map window: the dialog, driven from the
// keyboard as a user would, its preview, and the file it saves.
#include "PlcFixture.h"
#include "PlcExport.h"
#include "ProjectSize.h"
#include "TestSupport.h"
#include "UDataMap.h"
#include "UExportPlc.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray expected(const OutputsFixture::Project &p, const QString &prefix, Plc::Format f)
{
    Plc::Options o;
    o.projectName = QFileInfo(p.dir).fileName();
    o.prefix = prefix;
    o.date = Plc::exportDate();
    o.programVersion = Plc::programVersion();
    ProjectDocuments docs(p.ws);
    QByteArray text;
    QString error;
    if (!Plc::exportProject(docs, p.dir, o, f, &text, &error))
        qWarning("%s", qPrintable(error));
    return text;
}

} // namespace

class TestExportPlcUi : public QObject
{
    Q_OBJECT
private slots:
    void exportFromDataMap();
    void refusedProject();
    void keyboardOrder();
    void mnemonics();
    void neverOverProjectDocuments();
};

// The button beside "Save as CSV" opens the dialog; the format and the
// prefix chosen by keyboard show in the preview, and "Save..." writes
// exactly the preview's text to the file typed.
void TestExportPlcUi::exportFromDataMap()
{
    OutputsFixture::Project p;
    PlcFixture::fillProject(p, false);
    MessageRecorder messages;
    TFDataMap map(p.ws, nullptr);
    QString error;
    QVERIFY2(map.FormShow(&error), qPrintable(error));
    map.show();
    QVERIFY(QTest::qWaitForWindowExposed(&map));
    map.Tabs->setCurrentIndex(1);
    QCOMPARE(map.btn_ExportPlc->text(), QStringLiteral("&Export for PLC..."));
    QCOMPARE(map.btn_ExportPlc->parentWidget(), map.btn_SaveCsv->parentWidget());

    const QString target = p.tmp.path() + QStringLiteral("/plc/out.st");
    QDir().mkpath(p.tmp.path() + QStringLiteral("/plc"));
    QString title, defaultPrefix, previewSt, fileDialog, savedLabel, firstFocus;
    QStringList formats;
    bool saveEnabled = false, messageShown = true;
    onModal([&](QWidget *m) {
        auto *d = qobject_cast<TFExportPlc *>(m);
        if (!d)
            return;
        title = d->windowTitle();
        firstFocus = d->focusWidget() ? d->focusWidget()->objectName() : QString();
        // Nothing to say yet: no empty line above the buttons.
        messageShown = d->LMessage->isVisible();
        defaultPrefix = d->E_Prefix->text();
        for (int i = 0; i < d->CB_Format->count(); ++i)
            formats << d->CB_Format->itemText(i);
        // The second format, then a prefix typed over the default one.
        d->CB_Format->setFocus();
        QTest::keyClick(d->CB_Format, Qt::Key_Down);
        d->E_Prefix->setFocus();
        d->E_Prefix->selectAll();
        QTest::keyClicks(d->E_Prefix, QStringLiteral("My Plc"));
        previewSt = d->M_Preview->toPlainText();
        saveEnabled = d->btn_Save->isEnabled();
        onModal([&](QWidget *f) {
            fileDialog = f->objectName();
            auto *fd = qobject_cast<QFileDialog *>(f);
            if (!fd)
                return;
            auto *edit = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (edit)
                edit->setText(target);
            static_cast<QDialog *>(fd)->accept();
        });
        QTest::keyClick(d->btn_Save, Qt::Key_Space);
        savedLabel = d->LMessage->text();
        d->reject();
    });
    QTest::mouseClick(map.btn_ExportPlc, Qt::LeftButton);

    QCOMPARE(title, QStringLiteral("Export for PLC"));
    QCOMPARE(firstFocus, QStringLiteral("CB_Format"));
    QVERIFY(!messageShown);
    QCOMPARE(defaultPrefix, QStringLiteral("Proj"));
    QCOMPARE(formats.size(), 3);
    QVERIFY(formats[1].contains(QLatin1String("CODESYS")));
    QVERIFY(saveEnabled);
    const QByteArray st = expected(p, QStringLiteral("My Plc"), Plc::Format::St);
    QVERIFY(st.contains("TYPE My_Plc_InputData :"));
    QCOMPARE(previewSt, QString::fromUtf8(st));
    QCOMPARE(fileDialog, QStringLiteral("SavePlc"));
    QCOMPARE(readAll(target), st);
    QCOMPARE(savedLabel, QStringLiteral("Saved to ") + QDir::toNativeSeparators(target));
    QVERIFY(messages.shown.isEmpty());
}

// A project the size check refuses: its message, nothing to save.
void TestExportPlcUi::refusedProject()
{
    OutputsFixture::Project p;
    p.parGen(true, false);
    p.receive({OutputsFixture::transportReceive(QStringLiteral("100"))});
    QString sizeMessage;
    QVERIFY(!CheckProjectSize(p.ws, &sizeMessage));
    TFExportPlc d(p.ws);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QCOMPARE(d.LMessage->text(), sizeMessage);
    QVERIFY(d.LMessage->isVisible());
    QVERIFY(!d.btn_Save->isEnabled());
    QVERIFY(d.M_Preview->toPlainText().isEmpty());
}

// Tab reaches every control in reading order.
void TestExportPlcUi::keyboardOrder()
{
    OutputsFixture::Project p;
    PlcFixture::fillProject(p, false);
    TFExportPlc d(p.ws);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.activateWindow();
    d.CB_Format->setFocus();
    QStringList order;
    for (int i = 0; i < 5; ++i) {
        order << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order, (QStringList{"CB_Format", "E_Prefix", "M_Preview", "btn_Save", "btn_Close"}));
}

// Each button and labelled control has an Alt letter of its own.
void TestExportPlcUi::mnemonics()
{
    OutputsFixture::Project p;
    PlcFixture::fillProject(p, false);
    TFExportPlc d(p.ws);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QStringList letters, missing;
    auto letterOf = [](const QString &text) {
        const int at = text.indexOf(QLatin1Char('&'));
        return at >= 0 && at + 1 < text.size() ? text.mid(at + 1, 1).toLower() : QString();
    };
    for (QPushButton *b : d.findChildren<QPushButton *>()) {
        if (letterOf(b->text()).isEmpty())
            missing << b->text();
        letters << letterOf(b->text());
    }
    for (QLabel *l : d.findChildren<QLabel *>())
        if (l->buddy())
            letters << letterOf(l->text());
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
    const QStringList unique(QSet<QString>(letters.begin(), letters.end()).values());
    QCOMPARE(unique.size(), letters.size());
}

// A project named "pargen": the dialog suggests pargen.xml in the
// project's plc folder, not the project's own pargen.xml; a document typed
// as the file is refused naming what it is and left as it was; replacing
// another file asks, naming it; the next dialog starts where the last file
// went.
void TestExportPlcUi::neverOverProjectDocuments()
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/pargen");
    QDir().mkpath(dir + QStringLiteral("/bin"));
    Workspace ws;
    ws.useProjectDir(dir);
    {
        OutputsFixture::Project p;
        PlcFixture::fillProject(p, false);
        for (const char *name : {"pargen.xml", "Receive_Frame.xml", "Send_Frame.xml"})
            QVERIFY(QFile::copy(p.path(QLatin1String(name)), dir + QLatin1Char('/') + QLatin1String(name)));
        QDir().mkpath(dir + QStringLiteral("/dbc"));
        QVERIFY(QFile::copy(p.path(QStringLiteral("dbc/gateway.dbc")), dir + QStringLiteral("/dbc/gateway.dbc")));
    }
    {
        QFile timers(dir + QStringLiteral("/TimerDef.xml")), bank(dir + QStringLiteral("/bin/bank.bin"));
        QVERIFY(timers.open(QIODevice::WriteOnly) && timers.write(ProjectDoc::serialize(OutputsFixture::timers({"100"}))) > 0);
        QVERIFY(bank.open(QIODevice::WriteOnly) && bank.write("image") == 5);
    }
    const QStringList documents{"pargen.xml", "Receive_Frame.xml", "Send_Frame.xml", "TimerDef.xml", "bin/bank.bin",
                                "dbc/gateway.dbc"};
    QMap<QString, QByteArray> before;
    for (const QString &d : documents)
        before[d] = readAll(dir + QLatin1Char('/') + d);
    MessageRecorder messages;
    TFExportPlc d(ws);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.CB_Format->setCurrentIndex(d.CB_Format->findData(QStringLiteral("plcopen")));
    QVERIFY(d.btn_Save->isEnabled());

    // Save... through the dialog, with `typed` as the file (empty: as suggested).
    QString shownFolder, suggested;
    auto saveThroughDialog = [&](const QString &typed) {
        onModal([&, typed](QWidget *f) {
            auto *fd = qobject_cast<QFileDialog *>(f);
            if (!fd)
                return;
            shownFolder = fd->directory().absolutePath();
            auto *edit = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            suggested = edit ? edit->text() : QString();
            // The folder first, then the name in it: the dialog's own
            // completion then picks the same file whenever its list loads.
            if (edit && !typed.isEmpty()) {
                fd->setDirectory(QFileInfo(typed).absolutePath());
                edit->setText(QFileInfo(typed).fileName());
            }
            static_cast<QDialog *>(fd)->accept();
        });
        QTest::keyClick(d.btn_Save, Qt::Key_Space);
    };

    saveThroughDialog(QString());
    QCOMPARE(shownFolder, QFileInfo(dir + QStringLiteral("/plc")).absoluteFilePath());
    QCOMPARE(suggested, QStringLiteral("pargen.xml"));
    QCOMPARE(readAll(dir + QStringLiteral("/plc/pargen.xml")), d.text());
    QVERIFY(messages.shown.isEmpty());

    // Each document typed as the file, and saveTo itself: refused, unchanged.
    for (const QString &doc : documents) {
        const QString path = QDir::toNativeSeparators(dir + QLatin1Char('/') + doc);
        messages.clear();
        saveThroughDialog(path);
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY2(messages.shown[0].first == Messages::Kind::Error, qPrintable(messages.shown[0].second));
        QVERIFY2(messages.shown[0].second.contains(path) && messages.shown[0].second.contains(QLatin1String("nothing was written")),
                 qPrintable(messages.shown[0].second));
        messages.clear();
        QVERIFY(!d.saveTo(path));
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(readAll(dir + QLatin1Char('/') + doc), before[doc]);
    }

    // Replacing a file of another name asks, naming it; No leaves it.
    const QString other = tmp.path() + QStringLiteral("/elsewhere/out.xml");
    QDir().mkpath(tmp.path() + QStringLiteral("/elsewhere"));
    {
        QFile f(other);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }
    messages.clear();
    messages.answer = false;
    saveThroughDialog(other);
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].first, Messages::Kind::Question);
    QVERIFY2(messages.shown[0].second.contains(QDir::toNativeSeparators(other)), qPrintable(messages.shown[0].second));
    QCOMPARE(readAll(other), QByteArray("kept"));
    messages.clear();
    messages.answer = true;
    saveThroughDialog(other);
    QCOMPARE(readAll(other), d.text());
    saveThroughDialog(QString());
    QCOMPARE(shownFolder, QFileInfo(tmp.path() + QStringLiteral("/elsewhere")).absoluteFilePath());
}

QTEST_MAIN(TestExportPlcUi)
#include "tst_exportplcui.moc"
