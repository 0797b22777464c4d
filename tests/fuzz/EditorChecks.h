#pragma once
// What must hold for every editor: a document it loads (whole or up to a
// read failure) and saves, loads again to the same table, and saving that
// gives the same bytes; and a table its check accepts, as the window can
// hold it, always builds into an image (and a GSD file when the size check
// passes).
#include "EditorTable.h"
#include "OutputChecks.h"
#include "PargenDoc.h"

namespace EditorChecks {

// The bytes the editor writes, read back as the window would read them.
inline XmlElement reread(const XmlElement &saved, QByteArray *bytes)
{
    *bytes = ProjectDoc::serialize(saved);
    XmlElement again;
    QString error;
    FUZZ_CHECK(ProjectDoc::parse(*bytes, again, &error), "saved document refused: %s\n%s", qPrintable(error),
               bytes->constData());
    return again;
}

// The stored part of a table is its list; rows below it are not kept.
inline void compareLists(const EditorTable &before, const EditorTable &after, int keyColumn)
{
    const int n = EditorTables::listLength(before, keyColumn);
    FUZZ_CHECK(EditorTables::listLength(after, keyColumn) == n, "list of %d rows came back with %d", n,
               EditorTables::listLength(after, keyColumn));
    for (int r = 0; r < after.size(); ++r)
        for (int c = 0; c < after[r].size(); ++c) {
            const QString want = r < n ? before[r].value(c) : QString();
            FUZZ_CHECK(after[r][c] == want, "row %d column %d: '%s' came back as '%s'", r + 1, c + 1,
                       printable(want).constData(), printable(after[r][c]).constData());
        }
}

// pargen.xml with the two PROFIBUS options as the window writes it.
inline XmlElement pargenWith(bool perFrame, bool sendJ1939)
{
    PargenSettings s = PargenDoc::defaults();
    s.profiModule = perFrame;
    s.sendJ1939 = sendJ1939;
    return PargenDoc::build(s);
}

// An accepted project must build; the GSD file too once the size check
// passes, for each setting of the two options.
inline void mustBuild(const XmlElement *rx, const XmlElement *tx, const XmlElement *timers)
{
    bool built = false;
    OutputChecks::checkImage(nullptr, rx, tx, timers, &built);
    FUZZ_CHECK(built, "a table the editor accepts does not build an image");
    for (int options = 0; options < 4; ++options) {
        const XmlElement pargen = pargenWith(options & 1, options & 2);
        OutputChecks::checkImage(&pargen, rx, tx, timers, &built);
        FUZZ_CHECK(built, "a table the editor accepts does not build an image with options %d", options);
        QString message;
        if (!OutputChecks::sizeCheck(&pargen, rx, tx, &message))
            continue;
        OutputChecks::checkGsd(&pargen, rx, tx, &built);
        FUZZ_CHECK(built, "accepted by the editor and the size check, refused by the GSD generator (options %d)",
                   options);
    }
}

// Check-box cells as the window can hold them: ticked, unticked, never set.
inline bool windowFlag(const QString &cell)
{
    return cell.isEmpty() || cell == QLatin1String("Y") || cell == QLatin1String("N");
}

} // namespace EditorChecks
