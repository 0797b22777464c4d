#include "FrameTracePanel.h"
#include "CaptureReader.h"
#include "Controls.h"
#include "FrameTrace.h"
#include "FrameTraceModel.h"
#include "CaptureConvert.h"
#include "CaptureWriter.h"
#include "J1939Id.h"
#include "SignalCodec.h"
#include "SignalMap.h"

#include <QFileDialog>
#include <QSaveFile>

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

QLineEdit *makeEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

// "0xFECA, 61444" as numbers; false when one does not read.
bool numbers(const QString &text, uint32_t max, QVector<uint32_t> *out)
{
    out->clear();
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString t = part.trimmed();
        bool ok = false;
        const uint32_t v = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toUInt(&ok, 16) : t.toUInt(&ok);
        if (!ok || v > max)
            return false;
        out->append(v);
    }
    return true;
}

} // namespace

FrameTracePanel::FrameTracePanel(QWidget *parent) : QWidget(parent), m_model(new FrameTraceModel(this))
{
    setObjectName(QStringLiteral("FrameTrace"));
    setAccessibleName(QStringLiteral("Frames"));
    E_TraceText = makeEdit(this, "E_TraceText");
    E_TracePgn = makeEdit(this, "E_TracePgn");
    E_TracePgn->setPlaceholderText(QStringLiteral("0xFECA, 61444"));
    E_TraceAddress = makeEdit(this, "E_TraceAddress");
    E_TraceAddress->setPlaceholderText(QStringLiteral("source or destination"));
    CB_TraceBus = new QComboBox(this);
    CB_TraceBus->setObjectName(QStringLiteral("CB_TraceBus"));
    E_Find = makeEdit(this, "E_Find");
    E_Find->setPlaceholderText(QStringLiteral("FF ?? 03"));
    BtnFindNext = makeButton(this, "BtnFindNext", QStringLiteral("Find Ne&xt"));
    BtnFindPrev = makeButton(this, "BtnFindPrev", QStringLiteral("Previous Matc&h"));
    E_Note = makeEdit(this, "E_Note");
    BtnBookmark = makeButton(this, "BtnBookmark", QStringLiteral("Boo&kmark"));
    BtnBookmark->setAccessibleDescription(QStringLiteral("Marks the selected frame with the note, or unmarks it"));
    CB_TraceTransport = new QComboBox(this);
    CB_TraceTransport->setObjectName(QStringLiteral("CB_TraceTransport"));
    CB_TraceTransport->addItems({QStringLiteral("Messages, packets folded"), QStringLiteral("Every packet")});
    CB_Bookmarks = new QComboBox(this);
    CB_Bookmarks->setObjectName(QStringLiteral("CB_Bookmarks"));
    TV_Trace = new QTableView(this);
    TV_Trace->setObjectName(QStringLiteral("TV_Trace"));
    TV_Trace->setAccessibleName(QStringLiteral("Frames"));
    TV_Trace->setModel(m_model);
    TV_Trace->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TV_Trace->setSelectionBehavior(QAbstractItemView::SelectRows);
    TV_Trace->setSelectionMode(QAbstractItemView::SingleSelection);
    TV_Trace->setTabKeyNavigation(false);
    TV_Trace->setWordWrap(false);
    TV_Trace->verticalHeader()->hide();
    // Rows of one height: the view need not measure a million of them.
    TV_Trace->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    TV_Trace->verticalHeader()->setDefaultSectionSize(TV_Trace->fontMetrics().height() + 6);
    TV_Trace->horizontalHeader()->setStretchLastSection(true);
    PB_Trace = new QProgressBar(this);
    PB_Trace->setObjectName(QStringLiteral("PB_Trace"));
    PB_Trace->setAccessibleName(QStringLiteral("Reading the frames"));
    PB_Trace->setRange(0, 1000);
    PB_Trace->setTextVisible(false);
    PB_Trace->setVisible(false);
    BtnTraceStop = makeButton(this, "BtnTraceStop", QStringLiteral("Stop Readi&ng"));
    BtnTraceStop->setAccessibleDescription(QStringLiteral("Stops reading the frames"));
    BtnTraceStop->setEnabled(false);
    BtnSaveFrames = makeButton(this, "BtnSaveFrames", QStringLiteral("&Write Frames..."));
    BtnSaveFrames->setAccessibleDescription(QStringLiteral("Writes the frames shown as a capture file"));
    L_TraceSignals = new QLabel(this);
    L_TraceSignals->setObjectName(QStringLiteral("L_TraceSignals"));
    L_TraceSignals->setAccessibleDescription(QStringLiteral("Signals of the selected frame"));
    L_TraceSignals->setWordWrap(true);
    L_TraceSignals->setTextInteractionFlags(Qt::TextSelectableByMouse);
    L_Trace = new QLabel(this);
    L_Trace->setObjectName(QStringLiteral("L_Trace"));
    L_Trace->setAccessibleDescription(QStringLiteral("Frame trace status"));

    auto *filters = new QGridLayout;
    filters->addWidget(makeLabel(this, "L_TraceText", QStringLiteral("Text"), E_TraceText), 0, 0);
    filters->addWidget(E_TraceText, 0, 1);
    filters->addWidget(makeLabel(this, "L_TracePgn", QStringLiteral("PGN"), E_TracePgn), 0, 2);
    filters->addWidget(E_TracePgn, 0, 3);
    filters->addWidget(makeLabel(this, "L_TraceAddress", QStringLiteral("Address"), E_TraceAddress), 0, 4);
    filters->addWidget(E_TraceAddress, 0, 5);
    filters->addWidget(makeLabel(this, "L_TraceBus", QStringLiteral("Bus"), CB_TraceBus), 0, 6);
    filters->addWidget(CB_TraceBus, 0, 7);
    filters->addWidget(makeLabel(this, "L_Find", QStringLiteral("B&ytes"), E_Find), 1, 0);
    filters->addWidget(E_Find, 1, 1);
    filters->addWidget(BtnFindNext, 1, 2);
    filters->addWidget(BtnFindPrev, 1, 3);
    filters->addWidget(makeLabel(this, "L_Note", QStringLiteral("Note"), E_Note), 1, 4);
    filters->addWidget(E_Note, 1, 5);
    filters->addWidget(BtnBookmark, 1, 6);
    filters->addWidget(makeLabel(this, "L_Bookmarks", QStringLiteral("Bookmarks"), CB_Bookmarks), 2, 0);
    filters->addWidget(CB_Bookmarks, 2, 1, 1, 3);
    filters->addWidget(makeLabel(this, "L_TraceTransport", QStringLiteral("Transport"), CB_TraceTransport), 2, 4);
    filters->addWidget(CB_TraceTransport, 2, 5);
    filters->addWidget(BtnSaveFrames, 2, 6);
    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(L_Trace, 1);
    statusRow->addWidget(PB_Trace, 1);
    statusRow->addWidget(BtnTraceStop);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(TV_Trace, 1);
    layout->addWidget(L_TraceSignals);
    layout->addLayout(statusRow);

    m_filterDelay = new QTimer(this);
    m_filterDelay->setSingleShot(true);
    m_filterDelay->setInterval(150);
    connect(m_filterDelay, &QTimer::timeout, this, &FrameTracePanel::applyFilter);
    for (QLineEdit *e : {E_TraceText, E_TracePgn, E_TraceAddress})
        connect(e, &QLineEdit::textChanged, m_filterDelay, qOverload<>(&QTimer::start));
    connect(CB_TraceBus, qOverload<int>(&QComboBox::currentIndexChanged), this, &FrameTracePanel::applyFilter);
    connect(CB_TraceTransport, qOverload<int>(&QComboBox::currentIndexChanged), this, &FrameTracePanel::applyFilter);
    connect(BtnFindNext, &QPushButton::clicked, this, [this] { findNext(false); });
    connect(BtnFindPrev, &QPushButton::clicked, this, [this] { findNext(true); });
    connect(E_Find, &QLineEdit::returnPressed, this, [this] { findNext(false); });
    connect(BtnBookmark, &QPushButton::clicked, this, &FrameTracePanel::toggleBookmark);
    connect(E_Note, &QLineEdit::returnPressed, this, &FrameTracePanel::toggleBookmark);
    connect(CB_Bookmarks, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        const int frame = CB_Bookmarks->itemData(i).toInt();
        const int row = m_model->rowOf(frame);
        if (row < 0) {
            L_Trace->setText(QStringLiteral("Frame %1 is hidden by the filter.").arg(frame + 1));
            return;
        }
        TV_Trace->selectRow(row);
        TV_Trace->scrollTo(m_model->index(row, 0));
    });
    connect(TV_Trace->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &FrameTracePanel::showSignals);
    connect(m_model, &QAbstractItemModel::modelReset, this, &FrameTracePanel::showSignals);
    m_liveTimer = new QTimer(this);
    m_liveTimer->setInterval(1000);
    connect(m_liveTimer, &QTimer::timeout, this, &FrameTracePanel::refreshLive);
    m_poll = new QTimer(this);
    m_poll->setInterval(100);
    connect(m_poll, &QTimer::timeout, this, [this] {
        if (m_reader && m_total > 0)
            PB_Trace->setValue(int(std::min<int64_t>(1000, m_reader->bytesDone() * 1000 / m_total)));
        if (m_done.load())
            finishLoad();
    });
    connect(BtnSaveFrames, &QPushButton::clicked, this, [this] {
        const QString path = chooseSaveFile ? chooseSaveFile(this)
                                            : QFileDialog::getSaveFileName(this, QStringLiteral("Write Frames"), QString(),
                                                                           QStringLiteral("candump log (*.log);;Vector ASC (*.asc);;"
                                                                                          "PEAK TRC (*.trc);;CSV (*.csv);;Vector BLF (*.blf)"));
        if (path.isEmpty())
            return;
        QString error;
        if (saveFrames(path, &error))
            L_Trace->setText(QStringLiteral("%1 frames written to %2.").arg(m_model->rowCount()).arg(QFileInfo(path).fileName()));
        else
            L_Trace->setText(error);
    });
    connect(BtnTraceStop, &QPushButton::clicked, this, [this] {
        if (m_reader)
            m_reader->stop();
    });
}

FrameTracePanel::~FrameTracePanel() { stopLoad(); }

void FrameTracePanel::stopLoad()
{
    if (!m_thread)
        return;
    m_reader->stop();
    m_thread->join();
    m_thread.reset();
    m_reader.reset();
    m_reading.reset();
    m_poll->stop();
}

void FrameTracePanel::loadCapture(const QString &path, const QString &projectDir)
{
    stopLoad();
    stopLive();
    m_path = path;
    m_bookmarkPath = Capture::FrameTrace::bookmarkPath(projectDir, path);
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        L_Trace->setText(QStringLiteral("Cannot open \"%1\": %2.").arg(path, file->errorString()));
        return;
    }
    m_total = file->size();
    m_reading = std::make_unique<Capture::FrameTrace>();
    m_reader = std::make_unique<Capture::CaptureReader>(file.get());
    m_reader->setAllFrames(true);
    m_done = false;
    m_readError.clear();
    PB_Trace->setValue(0);
    PB_Trace->setVisible(true);
    BtnTraceStop->setEnabled(true);
    L_Trace->setText(QStringLiteral("Reading the frames..."));
    Capture::CaptureReader *reader = m_reader.get();
    Capture::FrameTrace *trace = m_reading.get();
    auto dbc = std::make_shared<QVector<DbcSource>>();
    m_dbc = dbc;
    m_dbcError.clear();
    m_thread = std::make_unique<std::thread>([this, file, reader, trace, dbc, projectDir] {
        if (!projectDir.isEmpty()
            && !SignalMapping::readDbcFolder(SignalMapping::dbcDir(projectDir), dbc.get(), &m_dbcError))
            dbc->clear();
        const auto r = reader->read([&](const Capture::CanFrame &f) { trace->add(f); });
        trace->setChannels(reader->channelNames());
        trace->finish();
        if (r == Capture::CaptureReader::Result::UnknownFormat)
            m_readError = QStringLiteral("no known capture format");
        else if (r == Capture::CaptureReader::Result::ReadError)
            m_readError = reader->errorText();
        m_done = true;
    });
    m_poll->start();
}

void FrameTracePanel::finishLoad()
{
    m_poll->stop();
    m_thread->join();
    m_thread.reset();
    Capture::FrameTrace trace = std::move(*m_reading);
    m_reading.reset();
    m_reader.reset();
    PB_Trace->setVisible(false);
    BtnTraceStop->setEnabled(false);
    QString note;
    if (!m_bookmarkPath.isEmpty() && !trace.loadBookmarks(m_bookmarkPath, &note))
        note = QStringLiteral(" Bookmarks not read: %1.").arg(note);
    else
        note.clear();
    const QStringList buses = trace.channels();
    const int frames = trace.size();
    const int64_t dropped = trace.dropped();
    m_model->setTrace(std::move(trace));
    CB_TraceBus->blockSignals(true);
    CB_TraceBus->clear();
    CB_TraceBus->addItem(QStringLiteral("All buses"), -1);
    for (int i = 0; i < buses.size(); ++i)
        CB_TraceBus->addItem(buses[i], i);
    CB_TraceBus->blockSignals(false);
    applyFilter();
    fillBookmarks();
    QString text = m_readError.isEmpty() ? QStringLiteral("%1 frames.").arg(frames)
                                         : QStringLiteral("%1 frames; the capture: %2.").arg(frames).arg(m_readError);
    if (dropped)
        text += QStringLiteral(" %1 more frames not kept.").arg(dropped);
    L_Trace->setText(text + note);
    TV_Trace->resizeColumnsToContents();
    emit loaded();
}

Capture::FrameTrace::Filter FrameTracePanel::currentFilter(bool *ok) const
{
    Capture::FrameTrace::Filter f;
    f.text = E_TraceText->text();
    QVector<uint32_t> v;
    *ok = numbers(E_TracePgn->text(), 0x3FFFF, &v);
    f.pgns = v;
    QVector<uint32_t> a;
    *ok = numbers(E_TraceAddress->text(), 255, &a) && *ok;
    for (uint32_t x : a)
        f.addresses.append(int(x));
    f.channel = CB_TraceBus->currentIndex() > 0 ? CB_TraceBus->currentData().toInt() : -1;
    f.fold = CB_TraceTransport->currentIndex() == 0;
    return f;
}

void FrameTracePanel::applyFilter()
{
    bool ok = true;
    m_model->setFilter(currentFilter(&ok));
    if (!ok)
        L_Trace->setText(QStringLiteral("A PGN or address does not read as a number (0x for hexadecimal)."));
    else if (!loading())
        L_Trace->setText(QStringLiteral("%1 of %2 frames shown.").arg(m_model->rowCount()).arg(m_model->trace().size()));
}

void FrameTracePanel::findNext(bool backwards)
{
    QVector<int> pattern;
    QString why;
    if (!Capture::FrameTrace::parsePattern(E_Find->text(), &pattern, &why)) {
        L_Trace->setText(QStringLiteral("Not searched: %1.").arg(why));
        return;
    }
    const QModelIndex cur = TV_Trace->currentIndex();
    const int row = m_model->trace().find(m_model->rows(), cur.isValid() ? cur.row() : -1, pattern, backwards);
    if (row < 0) {
        L_Trace->setText(QStringLiteral("No frame shown holds %1.").arg(E_Find->text().trimmed()));
        return;
    }
    TV_Trace->selectRow(row);
    TV_Trace->scrollTo(m_model->index(row, 0));
    const int at = m_model->rows()[row];
    L_Trace->setText(at >= 0 ? QStringLiteral("Frame %1 holds %2.").arg(at + 1).arg(E_Find->text().trimmed())
                             : QStringLiteral("A transport message holds %1.").arg(E_Find->text().trimmed()));
}

void FrameTracePanel::toggleBookmark()
{
    const QModelIndex cur = TV_Trace->currentIndex();
    if (!cur.isValid()) {
        L_Trace->setText(QStringLiteral("Select a frame to bookmark."));
        return;
    }
    int frame = m_model->rows()[cur.row()];
    if (frame < 0) // a message: the frame that completed it
        frame = m_model->trace().message(-1 - frame).afterFrame;
    QMap<int, QString> &marks = m_model->trace().bookmarks;
    if (marks.contains(frame) && E_Note->text().isEmpty())
        marks.remove(frame);
    else
        marks.insert(frame, E_Note->text());
    m_model->bookmarksChanged();
    fillBookmarks();
    QString error;
    if (m_bookmarkPath.isEmpty())
        L_Trace->setText(QStringLiteral("Without a project the bookmarks are not kept."));
    else if (!m_model->trace().saveBookmarks(m_bookmarkPath, &error))
        L_Trace->setText(QStringLiteral("Bookmarks not saved: %1.").arg(error));
    else
        L_Trace->setText(QStringLiteral("%1 bookmarks kept in %2.").arg(marks.size()).arg(QFileInfo(m_bookmarkPath).fileName()));
    E_Note->clear();
}

void FrameTracePanel::fillBookmarks()
{
    CB_Bookmarks->clear();
    const QMap<int, QString> &marks = m_model->trace().bookmarks;
    for (auto it = marks.cbegin(); it != marks.cend(); ++it)
        CB_Bookmarks->addItem(QStringLiteral("Frame %1: %2").arg(it.key() + 1).arg(it.value()), it.key());
}

bool FrameTracePanel::saveFrames(const QString &path, QString *error)
{
    Capture::OutFormat format;
    bool gzip = false;
    if (!Capture::outFormatOfPath(path, &format, &gzip)) {
        *error = QStringLiteral("Not written: the name tells no format (.log, .asc, .trc, .csv, .blf, also with .gz).");
        return false;
    }
    const QString refused = Capture::refusedOutput(m_path, path);
    if (!refused.isEmpty()) {
        *error = QStringLiteral("Not written: %1.").arg(refused);
        return false;
    }
    QSaveFile out(path);
    out.setDirectWriteFallback(false);
    std::unique_ptr<Capture::CaptureWriter> w;
    if (!out.open(QIODevice::WriteOnly) || !(w = Capture::CaptureWriter::make(format, &out, gzip))) {
        *error = QStringLiteral("Not written: %1.").arg(w ? out.errorString() : QStringLiteral("BLF is not put in gzip"));
        return false;
    }
    const Capture::FrameTrace &t = m_model->trace();
    const QVector<int> &rows = m_model->rows();
    bool ok = w->begin(t.channels(), rows.isEmpty() ? 0 : t.at(rows.first()).timeUs);
    // A message row stands for its packets.
    QVector<int> frames;
    for (int r : rows) {
        if (r >= 0)
            frames.append(r);
        else
            frames += t.message(-1 - r).packets;
    }
    std::sort(frames.begin(), frames.end()); // in the capture's order
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    for (int i = 0; ok && i < frames.size(); ++i) {
        const Capture::TraceFrame &tf = t.at(frames[i]);
        Capture::CanFrame f;
        f.timestampUs = tf.timeUs;
        f.id = tf.id;
        f.extended = tf.flags & Capture::TraceFrame::kExtended;
        f.remote = tf.flags & Capture::TraceFrame::kRemote;
        f.error = tf.flags & Capture::TraceFrame::kError;
        f.dlc = tf.dlc;
        f.channel = tf.channel;
        std::memcpy(f.data, tf.data, 8);
        ok = w->frame(f);
    }
    if (!ok || !w->end() || !out.commit()) {
        *error = QStringLiteral("Not written: %1.").arg(w->errorText().isEmpty() ? out.errorString() : w->errorText());
        return false;
    }
    return true;
}

void FrameTracePanel::showSignals()
{
    const QModelIndex cur = TV_Trace->currentIndex();
    const auto *sources = static_cast<const QVector<DbcSource> *>(m_dbc.get());
    if (!cur.isValid() || !sources || loading()) {
        L_TraceSignals->setText(m_dbcError.isEmpty() ? QString() : QStringLiteral("DBC files not read: %1").arg(m_dbcError));
        return;
    }
    const int row = m_model->rows().value(cur.row(), 0);
    const Capture::FrameTrace &t = m_model->trace();
    int dataPage = 0, source = 0;
    uint32_t pgn = 0;
    QByteArray bytes;
    if (row >= 0) {
        const Capture::TraceFrame &f = t.at(row);
        if (!f.extended() || (f.flags & (Capture::TraceFrame::kError | Capture::TraceFrame::kRemote))) {
            L_TraceSignals->clear();
            return;
        }
        const J1939::Identifier id = J1939::decode(f.id);
        dataPage = id.dataPage;
        pgn = id.pgn;
        source = id.source;
        bytes = QByteArray(reinterpret_cast<const char *>(f.data), f.dlc);
    } else {
        const Capture::TraceMessage &m = t.message(-1 - row);
        dataPage = m.dataPage;
        pgn = m.pgn;
        source = m.source;
        bytes = m.data;
    }
    QString file;
    const Dbc::Message *msg = SignalMapping::matchMessage(*sources, dataPage, pgn, source, &file);
    if (!msg) {
        L_TraceSignals->setText(sources->isEmpty() ? QString() : QStringLiteral("No DBC message for %1.").arg(J1939::pgnText(pgn)));
        return;
    }
    QStringList parts;
    const auto *d = reinterpret_cast<const uint8_t *>(bytes.constData());
    for (const Dbc::Signal &s : msg->signalList) {
        const SignalCodec::Validity v = SignalCodec::validity(*msg, s, d, int(bytes.size()));
        if (v == SignalCodec::Validity::OtherMultiplex || v == SignalCodec::Validity::Missing)
            continue;
        uint64_t raw = 0;
        if (!SignalCodec::extractRaw(s, d, int(bytes.size()), &raw))
            continue;
        QString text = QStringLiteral("%1 = %2").arg(s.name).arg(SignalCodec::physical(s, raw));
        if (!s.unit.isEmpty())
            text += QLatin1Char(' ') + s.unit;
        if (v != SignalCodec::Validity::Valid)
            text += QStringLiteral(" (%1)").arg(QLatin1String(SignalCodec::validityName(v)));
        parts << text;
    }
    L_TraceSignals->setText(QStringLiteral("%1 (%2): %3").arg(msg->name(), file, parts.join(QLatin1String("; "))));
}

void FrameTracePanel::startLive(const QString &bus, const QString &projectDir)
{
    stopLoad();
    m_live = true;
    m_path.clear();
    m_bookmarkPath.clear();
    Capture::FrameTrace trace;
    trace.setChannels({bus});
    m_model->setTrace(std::move(trace));
    auto dbc = std::make_shared<QVector<DbcSource>>();
    m_dbcError.clear();
    if (!projectDir.isEmpty() && !SignalMapping::readDbcFolder(SignalMapping::dbcDir(projectDir), dbc.get(), &m_dbcError))
        dbc->clear();
    m_dbc = dbc;
    CB_TraceBus->blockSignals(true);
    CB_TraceBus->clear();
    CB_TraceBus->addItem(QStringLiteral("All buses"), -1);
    CB_TraceBus->addItem(bus, 0);
    CB_TraceBus->blockSignals(false);
    fillBookmarks();
    L_Trace->setText(QStringLiteral("Listening to %1.").arg(bus));
    m_liveTimer->start();
}

void FrameTracePanel::addLiveFrame(const Capture::CanFrame &f)
{
    if (!m_live)
        return;
    Capture::CanFrame c = f;
    c.channel = 0; // the one bus listened to
    m_model->trace().add(c);
}

void FrameTracePanel::refreshLive()
{
    bool ok = true;
    const bool atEnd = TV_Trace->verticalScrollBar()->value() == TV_Trace->verticalScrollBar()->maximum();
    m_model->refreshRows(currentFilter(&ok));
    // Following the bus while the view stands at its end.
    if (atEnd)
        TV_Trace->scrollToBottom();
    L_Trace->setText(QStringLiteral("%1 frames from the bus, %2 shown.").arg(m_model->trace().size()).arg(m_model->rowCount()));
}

void FrameTracePanel::stopLive()
{
    if (!m_live)
        return;
    m_live = false;
    m_liveTimer->stop();
    m_model->trace().finish();
    refreshLive();
}
