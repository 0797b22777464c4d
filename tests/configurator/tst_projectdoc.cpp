#include "IniFile.h"
#include "ProjectDoc.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

class tst_ProjectDoc : public QObject
{
    Q_OBJECT
private slots:
    void writtenForm();
    void readIgnoresWhitespaceBetweenElements();
    void rootIsDocumentElement();
    void parseErrorHasLineAndColumn_data();
    void parseErrorHasLineAndColumn();
    void findAndAttribute();
    void failedSaveKeepsOldFile();
    void iniValueStoredLiterally();
    void iniKeepsOtherContent();
};

void tst_ProjectDoc::writtenForm()
{
    XmlElement root(QStringLiteral("Receive_Frames"));
    XmlElement &row = root.appendChild(QStringLiteral("row"));
    // Order as given, not alphabetical or hashed.
    row.setAttribute(QStringLiteral("DataPage"), QStringLiteral("0"));
    row.setAttribute(QStringLiteral("PGN"), QStringLiteral("0xFECA"));
    row.setAttribute(QStringLiteral("SA"), QString());
    row.setAttribute(QStringLiteral("Mnemonic"), QStringLiteral("Öl <&> \"x\""));
    XmlElement timers(QStringLiteral("Timers"));
    timers.appendChild(QStringLiteral("Timer"), QStringLiteral("500"));

    QCOMPARE(ProjectDoc::serialize(root),
             QByteArray("<Receive_Frames><row DataPage=\"0\" PGN=\"0xFECA\" SA=\"\" Mnemonic=\"\xc3\x96l &lt;&amp;&gt; &quot;x&quot;\"/></Receive_Frames>"));
    QCOMPARE(ProjectDoc::serialize(timers), QByteArray("<Timers><Timer>500</Timer></Timers>"));
    QCOMPARE(ProjectDoc::serialize(XmlElement(QStringLiteral("Timers"))), QByteArray("<Timers/>"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.xml"));
    QString error;
    QVERIFY(ProjectDoc::save(path, root, &error));
    QCOMPARE(readAll(path), ProjectDoc::serialize(root));
    XmlElement back;
    QVERIFY(ProjectDoc::load(path, back, &error));
    QCOMPARE(back.children.front().attribute(QStringLiteral("Mnemonic")), QStringLiteral("Öl <&> \"x\""));
    QCOMPARE(ProjectDoc::serialize(back), ProjectDoc::serialize(root));
}

void tst_ProjectDoc::readIgnoresWhitespaceBetweenElements()
{
    const QByteArray compact = "<Par_Gen><Can_Baud>5</Can_Baud><Profi_ID> 20</Profi_ID></Par_Gen>";
    const QByteArray spaced = "<?xml version=\"1.0\"?>\r\n<Par_Gen>\r\n  <Can_Baud>5</Can_Baud>\n\t<Profi_ID> 20</Profi_ID>\n</Par_Gen>\n";
    XmlElement a, b;
    QString error;
    QVERIFY(ProjectDoc::parse(compact, a, &error));
    QVERIFY2(ProjectDoc::parse(spaced, b, &error), qPrintable(error));
    QCOMPARE(b.children.size(), size_t(2));
    QCOMPARE(ProjectDoc::serialize(b), compact);
    QCOMPARE(b.find(QStringLiteral("Profi_ID"))->text, QStringLiteral(" 20")); // a leaf keeps its text
}

void tst_ProjectDoc::rootIsDocumentElement()
{
    // A comment before the root must not hide the rows.
    const QByteArray doc = "<!-- edited by hand --><?pi x?><Timers><Timer>1</Timer><Timer>2</Timer></Timers><!-- end -->";
    XmlElement root;
    QString error;
    QVERIFY(ProjectDoc::parse(doc, root, &error));
    QCOMPARE(root.name, QStringLiteral("Timers"));
    QCOMPARE(root.children.size(), size_t(2));
}

void tst_ProjectDoc::parseErrorHasLineAndColumn_data()
{
    QTest::addColumn<QByteArray>("doc");
    QTest::newRow("unclosed") << QByteArray("<Timers>\n<Timer>1</Timer>\n");
    QTest::newRow("mismatched") << QByteArray("<Timers><Timer>1</Timers>");
    QTest::newRow("two roots") << QByteArray("<a/><b/>");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("text only") << QByteArray("hello");
}

void tst_ProjectDoc::parseErrorHasLineAndColumn()
{
    QFETCH(QByteArray, doc);
    XmlElement root;
    QString error;
    QVERIFY(!ProjectDoc::parse(doc, root, &error));
    QVERIFY2(error.contains(QLatin1String("line")) && error.contains(QLatin1String("column")), qPrintable(error));
}

void tst_ProjectDoc::findAndAttribute()
{
    XmlElement root;
    QString error;
    QVERIFY(ProjectDoc::parse("<r><a x=\"1\"/><b/><a x=\"2\"/></r>", root, &error));
    QCOMPARE(root.find(QStringLiteral("a"))->attribute(QStringLiteral("x")), QStringLiteral("1"));
    QVERIFY(!root.find(QStringLiteral("c")));
    bool found = true;
    QVERIFY(root.find(QStringLiteral("b"))->attribute(QStringLiteral("x"), &found).isEmpty());
    QVERIFY(!found);
}

void tst_ProjectDoc::failedSaveKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pargen.xml"));
    QVERIFY(writeAll(path, "old content"));
    XmlElement root(QStringLiteral("Par_Gen"));
    QString error;
    // A folder in the way of the file: the save fails, reports, and leaves nothing half-written.
    const QString blocked = dir.filePath(QStringLiteral("sub"));
    QVERIFY(QDir().mkdir(blocked));
    QVERIFY(!ProjectDoc::save(blocked, root, &error));
    QVERIFY(error.contains(blocked));
    QVERIFY(!ProjectDoc::save(dir.filePath(QStringLiteral("missing/pargen.xml")), root, &error));
    QCOMPARE(readAll(path), QByteArray("old content"));
    QVERIFY(ProjectDoc::save(path, root, &error));
    QCOMPARE(readAll(path), QByteArray("<Par_Gen/>"));
}

void tst_ProjectDoc::iniValueStoredLiterally()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("x.ini"));
    QString error;
    const QString value = QStringLiteral("\\Plant 1\\Line\u00e9");
    QVERIFY(IniFile::writeString(ini, QStringLiteral("lastproj"), QStringLiteral("projectname"), value, &error));
    QCOMPARE(readAll(ini), QByteArray("[lastproj]\r\nprojectname=\\Plant 1\\Line\xc3\xa9\r\n"));
    QCOMPARE(IniFile::readString(ini, QStringLiteral("LASTPROJ"), QStringLiteral("ProjectName")), value);
    QCOMPARE(IniFile::readString(ini, QStringLiteral("lastproj"), QStringLiteral("other"), QStringLiteral("d")), QStringLiteral("d"));
    QCOMPARE(IniFile::readString(dir.filePath(QStringLiteral("none.ini")), QStringLiteral("lastproj"), QStringLiteral("projectname")), QString());
}

void tst_ProjectDoc::iniKeepsOtherContent()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("x.ini"));
    QVERIFY(writeAll(ini, "; note\r\n[ports]\r\nextra=/tmp/a;/tmp/b\r\n\r\n[LastProj]\r\nProjectName=\\Old\r\nother=1\r\n"));
    QString error;
    QVERIFY(IniFile::writeString(ini, QStringLiteral("lastproj"), QStringLiteral("projectname"), QString(), &error));
    QCOMPARE(readAll(ini), QByteArray("; note\r\n[ports]\r\nextra=/tmp/a;/tmp/b\r\n\r\n[LastProj]\r\nprojectname=\r\nother=1\r\n"));
    QCOMPARE(IniFile::readString(ini, QStringLiteral("ports"), QStringLiteral("extra")), QStringLiteral("/tmp/a;/tmp/b"));
}

QTEST_GUILESS_MAIN(tst_ProjectDoc)
#include "tst_projectdoc.moc"
