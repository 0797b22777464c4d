// What the output writers do with a path that is no regular file: a pipe is
// written into, a socket or folder refused, a link followed; and the
// project writer (writeFileAtomic) never renames its temporary file over
// anything but a file.
#include "OutputFile.h"
#include "ProjectDoc.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

// Gives the writers a path of each kind in a fresh temporary folder and checks the result, the
// error text and what is left at the path. specialPaths() takes its cases from a table and runs
// OutputFile::write; atomicWriterRefusesPipe() does the same for ProjectDoc::writeFileAtomic with
// a pipe. The file type is read before and after the write, so a writer that swaps a pipe or link
// for a plain file fails even if it reports success. Without Q_OS_UNIX both tests skip.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

#ifdef Q_OS_UNIX
// Uses lstat, not stat, so a link is reported as a link and not as the file it leads to; 0 means
// nothing could be read at the path.
mode_t typeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}
#endif

} // namespace

class TestOutputFile : public QObject
{
    Q_OBJECT

private slots:
    void specialPaths_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("reason");
        QTest::newRow("named pipe") << "fifo" << true << "";
        QTest::newRow("socket") << "socket" << false << "neither a file nor a pipe";
        QTest::newRow("folder") << "folder" << false << "is a folder";
        QTest::newRow("link to a file") << "link" << true << "";
        // A kind that matches none of the names in specialPaths() is taken as the path itself, so
        // the device rows create nothing.
        QTest::newRow("character device") << "/dev/null" << true << "";
        QTest::newRow("full device") << "/dev/full" << false << "No space left on device";
    }

    void specialPaths()
    {
#ifndef Q_OS_UNIX
        QSKIP("Named pipes, sockets and device nodes are tried on POSIX systems.");
#else
        QFETCH(QString, kind);
        QFETCH(bool, written);
        QFETCH(QString, reason);
        QTemporaryDir tmp;
        QString path = tmp.filePath(QStringLiteral("out"));
        const QByteArray bytes("the output\n");
        int sock = -1;
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("socket")) {
            sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
            struct sockaddr_un a = {};
            a.sun_family = AF_UNIX;
            const QByteArray name = QFile::encodeName(path);
            // Strictly less leaves room for the closing zero, which the zeroed struct already
            // holds.
            QVERIFY(size_t(name.size()) < sizeof a.sun_path);
            std::memcpy(a.sun_path, name.constData(), size_t(name.size()));
            // Binding is what creates the socket's node at the path; closing the descriptor later
            // does not remove it, so its type can still be compared.
            QCOMPARE(::bind(sock, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == QLatin1String("link")) {
            QFile f(tmp.filePath(QStringLiteral("target")));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("older") == 5);
            f.close();
            QVERIFY(QFile::link(tmp.filePath(QStringLiteral("target")), path));
        } else {
            path = kind;
        }
        const mode_t before = typeOf(path);
        QByteArray heard;
        std::thread reader;
        // Opening a pipe blocks until its other end is opened too, so the reader has to run in its
        // own thread before the write starts.
        if (kind == QLatin1String("fifo"))
            reader = std::thread([&] { heard = readFile(path); });
        QString error;
        const bool ok = OutputFile::write(path, bytes, &error);
        // Joined before the first check: a failing QCOMPARE returns from the function, and
        // destroying a thread that is still joinable ends the program. After the join, heard is
        // also complete.
        if (reader.joinable())
            reader.join();
        if (sock >= 0)
            ::close(sock);
        QCOMPARE(ok, written);
        if (!written)
            QVERIFY2(error.contains(reason) && error.contains(path), qPrintable(error));
        QCOMPARE(typeOf(path), before);
        if (kind == QLatin1String("fifo"))
            QCOMPARE(heard, bytes);
        // The whole content is compared, so the 11 new bytes must have replaced "older" and not
        // been added to it.
        if (kind == QLatin1String("link"))
            QCOMPARE(readFile(tmp.filePath(QStringLiteral("target"))), bytes);
#endif
    }

    // The project writer: a pipe where a document should be is refused and
    // stays a pipe (nothing waits for a reader).
    void atomicWriterRefusesPipe()
    {
#ifndef Q_OS_UNIX
        QSKIP("Named pipes are tried on POSIX systems.");
#else
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("pargen.xml"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QString error;
        QVERIFY(!ProjectDoc::writeFileAtomic(path, "<x/>", &error));
        QVERIFY2(error.contains(QLatin1String("not a regular file")), qPrintable(error));
        QCOMPARE(typeOf(path), mode_t(S_IFIFO));
#endif
    }
};

QTEST_GUILESS_MAIN(TestOutputFile)
#include "tst_outputfile.moc"
