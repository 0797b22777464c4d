// The layout of the code as the documents tell it: every folder that exists
// is named in the layout section of docs/developing.md, every top folder in
// the README's, so a new folder cannot go undocumented.
#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

QString sourceDir()
{
    return QStringLiteral(GW_SOURCE_DIR);
}

// The section under "## <title>", up to the next "## " heading.
QString section(const QString &file, const QString &title)
{
    QFile f(sourceDir() + QLatin1Char('/') + file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QString text = QString::fromUtf8(f.readAll());
    const QString heading = QStringLiteral("\n## ") + title + QLatin1Char('\n');
    const qsizetype from = text.indexOf(heading);
    if (from < 0)
        return QString();
    const qsizetype to = text.indexOf(QStringLiteral("\n## "), from + heading.size());
    return text.mid(from, to < 0 ? -1 : to - from);
}

// Folders of the clone below `under` ("" for the top), as "under/name".
// Build folders and the fuzzers' scratch corpus are the developer's, not
// the project's.
QStringList foldersBelow(const QString &under)
{
    QStringList found;
    const QDir dir(sourceDir() + (under.isEmpty() ? QString() : QLatin1Char('/') + under));
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (name.startsWith(QLatin1String("build")) || name == QLatin1String("corpus-work"))
            continue;
        found << (under.isEmpty() ? name : under + QLatin1Char('/') + name);
    }
    return found;
}

} // namespace

class TestLayoutDocs : public QObject
{
    Q_OBJECT

private slots:
    void folderNamed_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("folder");
        for (const QString &top : foldersBelow(QString()))
            QTest::addRow("README: %s", qPrintable(top)) << "README.md" << top;
        QStringList all = foldersBelow(QString());
        for (const QString &under : {QStringLiteral("configurator"), QStringLiteral("configurator/ui"),
                                     QStringLiteral("tools"), QStringLiteral("tests")})
            all += foldersBelow(under);
        for (const QString &folder : all)
            QTest::addRow("developing.md: %s", qPrintable(folder)) << "docs/developing.md" << folder;
    }
    void folderNamed()
    {
        QFETCH(QString, document);
        QFETCH(QString, folder);
        const QString layout = section(document, QStringLiteral("Layout of the code"));
        QVERIFY2(!layout.isEmpty(), qPrintable(document + QStringLiteral(" has no section \"Layout of the code\"")));
        const QString named = QLatin1Char('`') + folder + QStringLiteral("/`");
        QVERIFY2(layout.contains(named),
                 qPrintable(QStringLiteral("the layout section of %1 does not name %2").arg(document, named)));
    }

    // The README sends a developer to the guide.
    void readmeLinksTheGuide()
    {
        QVERIFY(section(QStringLiteral("README.md"), QStringLiteral("Layout of the code"))
                    .contains(QLatin1String("(docs/developing.md)")));
    }
};

QTEST_GUILESS_MAIN(TestLayoutDocs)
#include "tst_layoutdocs.moc"
