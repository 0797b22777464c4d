/*
 * Draws the input data above the output data as grids of byte cells with a legend below, and turns
 * clicks back into bytes and frames. setData and selectFrame change the state, let recompute cache
 * the selected frame's signals and bits, then refresh the size and repaint; painting only reads
 * that cache. Drawing and hit testing both place bytes through byteRect, so they agree on the
 * layout. The cached signals are pointers into signalMap, so a new map must be followed by
 * recompute before anything reads them.
 */
#include "SignalMapPicture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

namespace {

constexpr int kMargin = 8;
constexpr int kLabelWidth = 56;   // byte offsets left of each row
// bitRect divides this by 8, so keep it a multiple of 8 or the bits will not fill the cell.
constexpr int kCellWidth = 56;    // 7 px per bit
constexpr int kCellHeight = 42;
constexpr int kBitsHeight = 14;   // the band at the foot of a byte that holds its bits
constexpr int kTitleHeight = 22;
constexpr int kHeaderHeight = 16; // byte numbers over the columns
constexpr int kSectionGap = 14;
constexpr int kLegendLine = 18;

// Colours repeat after eight: row 9 comes in as i = 8 and looks like row 1. i counts from 0 and
// must not be negative.
QColor frameColour(int i)
{
    static const QColor colours[] = {QColor(0xcf, 0xe2, 0xf3), QColor(0xd9, 0xea, 0xd3), QColor(0xff, 0xf2, 0xcc),
                                     QColor(0xf4, 0xcc, 0xcc), QColor(0xd9, 0xd2, 0xe9), QColor(0xd0, 0xe0, 0xe3),
                                     QColor(0xfc, 0xe5, 0xcd), QColor(0xea, 0xd1, 0xdc)};
    return colours[i % 8];
}

// Grid and legend both pass the signal's place in the selected list, which is what makes their
// colours match. The eleventh signal repeats the first colour.
QColor signalColour(int i)
{
    static const QColor colours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                                     QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                     QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf), QColor(0xbc, 0xbd, 0x22),
                                     QColor(0x7f, 0x7f, 0x7f)};
    return colours[i % 10];
}

// Row 3 of the receive frames with mnemonic EEC1 becomes "R3 EEC1"; a blank mnemonic is replaced
// by the PGN.
QString frameLabel(const DataMapEntry &e)
{
    if (e.kind == DataMapEntry::InputStatus || e.kind == DataMapEntry::OutputStatus)
        return QStringLiteral("Status");
    const QString prefix = e.kind == DataMapEntry::ReceiveFrame ? QStringLiteral("R") : QStringLiteral("S");
    const QString name = e.mnemonic.trimmed().isEmpty() ? e.pgn : e.mnemonic.trimmed();
    return prefix + QString::number(e.row) + QLatin1Char(' ') + name;
}

} // namespace

SignalMapPicture::SignalMapPicture(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SignalPicture"));
    setAccessibleName(QStringLiteral("Signal map picture"));
    setAccessibleDescription(describeSelection());
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::ClickFocus);
}

void SignalMapPicture::setData(const DataMap &m, const QList<GsdModule> &mods, const SignalMap &s)
{
    map = m;
    modules = mods;
    // From here until recompute has run, the pointers in sel still refer to the old rows;
    // describeSelection and sizeHint read them, so both come after it.
    signalMap = s;
    // A row number may stand for another frame in the new map, so the selection is dropped.
    selRow = 0;
    recompute();
    setAccessibleDescription(describeSelection());
    updateGeometry();
    resize(sizeHint());
    update();
}

// Does not emit frameClicked, so code can set the selection without hearing its own change back.
// The widget is resized because the legend has a line for each signal.
void SignalMapPicture::selectFrame(bool input, int row)
{
    selInput = input;
    selRow = row;
    recompute();
    setAccessibleDescription(describeSelection());
    updateGeometry();
    resize(sizeHint());
    update();
}

int SignalMapPicture::rowsOf(bool input) const
{
    const int64_t length = input ? map.inputLength : map.outputLength;
    // Rounds up, and keeps one row for an empty section: at 16 bytes per row, 17 bytes take 2 rows
    // and 0 bytes take 1.
    return int(qMax<int64_t>(1, (length + bytesPerRow - 1) / bytesPerRow));
}

int SignalMapPicture::sectionTop(bool input) const
{
    if (input)
        return kMargin;
    // The output section hangs below the whole input section: with 20 input bytes at 16 per row it
    // starts at 8 + 22 + 16 + 2 * 42 + 14 = 144.
    return sectionTop(true) + kTitleHeight + kHeaderHeight + rowsOf(true) * kCellHeight + kSectionGap;
}

int SignalMapPicture::legendTop() const
{
    return sectionTop(false) + kTitleHeight + kHeaderHeight + rowsOf(false) * kCellHeight + kSectionGap;
}

QSize SignalMapPicture::sizeHint() const
{
    const int width = 2 * kMargin + kLabelWidth + bytesPerRow * kCellWidth;
    // One heading line, at least one line for the signals or the notice that there are none, and
    // one for the module marks. Three signals with modules make 5 lines, 90 px. paintEvent must
    // advance by the same lines or the legend is cut off.
    const int legend = kLegendLine * (1 + qMax(1, int(selectedSignals().size())) + (modules.isEmpty() ? 0 : 1));
    return QSize(width, legendTop() + legend + kMargin);
}

QRect SignalMapPicture::byteRect(bool input, int64_t offset) const
{
    // At 16 bytes per row, offset 18 falls in row 1, column 2, so its left edge is 8 + 56 + 2 * 56
    // = 176. The offset is not checked against the data length; that is up to the caller.
    const int row = int(offset / bytesPerRow), col = int(offset % bytesPerRow);
    const int top = sectionTop(input) + kTitleHeight + kHeaderHeight;
    return QRect(kMargin + kLabelWidth + col * kCellWidth, top + row * kCellHeight, kCellWidth, kCellHeight);
}

QRect SignalMapPicture::bitRect(bool input, int64_t offset, int bit) const
{
    // QRect::bottom() is the last pixel inside the rectangle, hence the + 1 below. The band starts
    // 28 px down the 42 px cell, and bit 2 lies (7 - 2) * 7 = 35 px from its left edge.
    const QRect b = byteRect(input, offset);
    const int w = kCellWidth / 8;
    // Bit 7 on the left, as a byte is written.
    return QRect(b.left() + (7 - bit) * w, b.bottom() - kBitsHeight + 1, w, kBitsHeight - 2);
}

const DataMapEntry *SignalMapPicture::entryAt(bool input, int64_t offset, int *index) const
{
    const QList<DataMapEntry> &list = input ? map.inputs : map.outputs;
    // The range is half open: an entry at offset 2 with length 8 holds bytes 2 to 9. The first
    // match wins. Without a match index is left untouched, and hitTest relies on that to keep its
    // -1. The pointer is into map and lasts until the next setData.
    for (int i = 0; i < list.size(); ++i)
        if (offset >= list[i].offset && offset < list[i].offset + list[i].length) {
            if (index)
                *index = i;
            return &list[i];
        }
    return nullptr;
}

SignalMapPicture::Hit SignalMapPicture::hitTest(const QPoint &p) const
{
    Hit h;
    for (bool input : {true, false}) {
        const int64_t length = input ? map.inputLength : map.outputLength;
        const QRect first = byteRect(input, 0);
        const int x = p.x() - first.left(), y = p.y() - first.top();
        // Negative values must go before the division, which rounds towards zero and would put a
        // point just above the grid into row 0.
        if (x < 0 || y < 0 || x >= bytesPerRow * kCellWidth)
            continue;
        const int64_t offset = int64_t(y / kCellHeight) * bytesPerRow + x / kCellWidth;
        // A point below the input grid gives an offset past the input's length, and the loop goes
        // on to try the output. The unused cells of a last, partly filled row are no hit either.
        if (offset >= length)
            continue;
        h.valid = true;
        h.input = input;
        h.offset = offset;
        // A byte that no entry holds is still a valid hit, with entry left at -1.
        entryAt(input, offset, &h.entry);
        return h;
    }
    return h;
}

void SignalMapPicture::recompute()
{
    sel.clear();
    selBits.clear();
    // Counted before the early return, so clearing the selection counts as well.
    ++computed;
    if (selRow <= 0)
        return;
    for (const SignalMapRow &r : signalMap.rows)
        if (r.input == selInput && r.row == selRow) {
            // sel and selBits grow together, and paintEvent uses one index for both. The pointers
            // hold only as long as signalMap.rows is not changed.
            sel << &r;
            selBits << SignalMap::carriedBits(r);
        }
}

// The frame's part comes first and ends at a semicolon, because the legend takes everything before
// the first semicolon as its heading.
QString SignalMapPicture::describeSelection() const
{
    if (selRow <= 0)
        return QStringLiteral("Input data %1 bytes, output data %2 bytes; no frame selected")
            .arg(map.inputLength)
            .arg(map.outputLength);
    const QList<DataMapEntry> &list = selInput ? map.inputs : map.outputs;
    // Matching the kind as well as the row keeps status entries from being taken for the frame.
    const auto kind = selInput ? DataMapEntry::ReceiveFrame : DataMapEntry::SendFrame;
    QString text;
    for (const DataMapEntry &e : list)
        if (e.kind == kind && e.row == selRow) {
            // The last byte is inclusive: offset 2 and length 8 read "bytes 2 to 9".
            text = QStringLiteral("%1 %2: %3 bytes %4 to %5")
                       .arg(e.item(), e.mnemonic, selInput ? QStringLiteral("input") : QStringLiteral("output"))
                       .arg(e.offset)
                       .arg(e.offset + e.length - 1);
            break;
        }
    const QVector<const SignalMapRow *> sigs = selectedSignals();
    if (sigs.isEmpty())
        return text + QStringLiteral("; no signals");
    QStringList parts;
    // A negative byte means the data does not carry the signal's start bit, so there is no
    // position to give.
    for (const SignalMapRow *r : sigs)
        parts << (r->byte >= 0 ? QStringLiteral("%1 at byte %2 bit %3, %4 bits")
                                     .arg(r->signal.name)
                                     .arg(r->byte)
                                     .arg(r->bit)
                                     .arg(r->signal.length)
                               : QStringLiteral("%1 incomplete").arg(r->signal.name));
    return text + QStringLiteral("; signals: ") + parts.join(QStringLiteral("; "));
}

void SignalMapPicture::mousePressEvent(QMouseEvent *e)
{
    const Hit h = hitTest(e->position().toPoint());
    if (!h.valid || h.entry < 0)
        return;
    const DataMapEntry &entry = (h.input ? map.inputs : map.outputs)[h.entry];
    // Status bytes are not frames, so a click on them leaves the selection as it was.
    if (entry.kind != DataMapEntry::ReceiveFrame && entry.kind != DataMapEntry::SendFrame)
        return;
    // Selected before the signal goes out, so a slot that asks for selectedRow() gets the new
    // frame.
    selectFrame(h.input, entry.row);
    emit frameClicked(h.input, entry.row);
}

void SignalMapPicture::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor ink = palette().color(QPalette::Text);
    QFont small = font();
    // A 10 point font gives 8. pointSizeF() is -1 for a font sized in pixels, and the lower limit
    // then gives 6.
    small.setPointSizeF(qMax(6.0, font().pointSizeF() * 0.8));
    const QVector<const SignalMapRow *> sigs = selectedSignals();

    for (bool input : {true, false}) {
        const int64_t length = input ? map.inputLength : map.outputLength;
        const QList<DataMapEntry> &list = input ? map.inputs : map.outputs;
        const int top = sectionTop(input);
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(ink);
        p.drawText(QRect(kMargin, top, width() - 2 * kMargin, kTitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   (input ? QStringLiteral("Input data: %1 bytes") : QStringLiteral("Output data: %1 bytes"))
                       .arg(length));
        p.setFont(small);
        for (int c = 0; c < bytesPerRow; ++c) {
            const QRect r = byteRect(input, c);
            p.drawText(QRect(r.left(), top + kTitleHeight, r.width(), kHeaderHeight), Qt::AlignCenter,
                       QString::number(c));
        }
        for (int row = 0; row < rowsOf(input); ++row) {
            // Each row is labelled with the offset of its first byte; adding the column number
            // gives the byte, as 16 and 2 give 18.
            const QRect r = byteRect(input, int64_t(row) * bytesPerRow);
            p.drawText(QRect(kMargin, r.top(), kLabelWidth - 6, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(int64_t(row) * bytesPerRow));
        }

        // Empty cells first, then every frame over them.
        p.setPen(QColor(0xbb, 0xbb, 0xbb));
        // A one pixel outline is drawn one pixel beyond the rectangle's size, so the size is cut
        // by one to stay inside the cell.
        for (int64_t o = 0; o < length; ++o)
            p.drawRect(byteRect(input, o).adjusted(0, 0, -1, -1));
        for (int i = 0; i < list.size(); ++i) {
            const DataMapEntry &e = list[i];
            const bool status = e.kind == DataMapEntry::InputStatus || e.kind == DataMapEntry::OutputStatus;
            // Receive and send rows are both counted from 1, so the section must match too, or R2
            // and S2 would be outlined together.
            const bool selected = !status && e.row == selRow && input == selInput;
            const QColor fill = status ? QColor(0xe0, 0xe0, 0xe0) : frameColour(e.row - 1);
            // One rectangle per row of bytes the frame spans; the label goes
            // into the widest, so a frame starting at a row's last byte is
            // named in the next row.
            int64_t labelAt = e.offset, widest = 0;
            // A frame at offset 15 with length 8 splits, at 16 bytes per row, into byte 15 and
            // bytes 16 to 22, so the label goes to 16. Of equally wide pieces the first keeps it.
            for (int64_t o = e.offset; o < e.offset + e.length;) {
                const int64_t end = qMin((o / bytesPerRow + 1) * bytesPerRow, e.offset + e.length);
                if (end - o > widest) {
                    widest = end - o;
                    labelAt = o;
                }
                o = end;
            }
            for (int64_t o = e.offset; o < e.offset + e.length;) {
                const int64_t rowEnd = (o / bytesPerRow + 1) * bytesPerRow;
                const int64_t end = qMin(rowEnd, e.offset + e.length);
                // Both bytes lie in the same row, so their union is one flat strip across the
                // piece.
                QRect span = byteRect(input, o).united(byteRect(input, end - 1)).adjusted(0, 0, -1, -1);
                p.fillRect(span, fill);
                p.setPen(QColor(0xbb, 0xbb, 0xbb));
                for (int64_t b = o + 1; b < end; ++b) {
                    const QRect c = byteRect(input, b);
                    p.drawLine(c.left(), c.top() + 2, c.left(), c.bottom() - 2);
                }
                p.setPen(QPen(selected ? ink : fill.darker(160), selected ? 2 : 1));
                p.drawRect(span);
                if (o == labelAt) {
                    p.setPen(ink);
                    p.setFont(small);
                    // The label keeps clear of the band at the foot, where the signal bits are
                    // painted later.
                    const QRect text = span.adjusted(3, 1, -3, -kBitsHeight);
                    p.drawText(text, Qt::AlignLeft | Qt::AlignTop,
                               p.fontMetrics().elidedText(frameLabel(e), Qt::ElideRight, text.width()));
                }
                o = end;
            }
        }

        // The selected frame's signals, bit by bit.
        if (input == selInput) {
            for (int s = 0; s < sigs.size(); ++s) {
                const QColor c = signalColour(s);
                for (const auto &bit : selBits[s]) {
                    // byteRect would place a bit from outside the data over another part of the
                    // picture.
                    if (bit.first < 0 || bit.first >= length)
                        continue;
                    // Where two signals share a bit, the later one's colour shows.
                    p.fillRect(bitRect(input, bit.first, bit.second), c);
                }
                if (sigs[s]->byte >= 0 && sigs[s]->byte < length) {
                    // The start bit gets a dark mark, as the offsets count from it.
                    const QRect r = bitRect(input, sigs[s]->byte, sigs[s]->bit);
                    p.fillRect(QRect(r.left(), r.top(), r.width(), 3), c.darker(200));
                }
            }
        }

        // Module boundaries over it all.
        p.setFont(small);
        for (const GsdModule &m : modules) {
            if (m.input != input || m.offset >= length)
                continue;
            const QRect r = byteRect(input, m.offset);
            // Starts one pixel left of the cell, so the line straddles the boundary between the
            // two bytes.
            p.fillRect(QRect(r.left() - 1, r.top(), 3, r.height()), QColor(0x80, 0x10, 0x10));
            p.setPen(QColor(0x80, 0x10, 0x10));
            // The tag takes pixels 15 to 26 of the cell's height, just above the bit band that
            // starts at 28.
            const QRect tag(r.left() + 3, r.top() + kCellHeight - kBitsHeight - 13, r.width() - 4, 12);
            p.drawText(tag, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("M%1").arg(m.number));
        }
    }

    // The legend: what the module marks mean, then the selected frame.
    int y = legendTop();
    p.setPen(ink);
    p.setFont(font());
    if (!modules.isEmpty()) {
        p.fillRect(QRect(kMargin, y + 3, 3, kLegendLine - 6), QColor(0x80, 0x10, 0x10));
        p.drawText(QRect(kMargin + 8, y, width() - 2 * kMargin - 8, kLegendLine), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("M1, M2, ...: the GSD modules, each beginning at its dark red line"));
        y += kLegendLine;
    }
    const QRect line(kMargin, y, width() - 2 * kMargin, kLegendLine);
    if (selRow <= 0) {
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Click a frame or choose a signal to see where its signals lie."));
        return;
    }
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, describeSelection().section(QLatin1Char(';'), 0, 0));
    if (sigs.isEmpty()) {
        p.drawText(line.translated(0, kLegendLine), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("No DBC message with signals matches this frame."));
        return;
    }
    for (int s = 0; s < sigs.size(); ++s) {
        // Advanced before the check for visibility, so a skipped line still takes up its room.
        y += kLegendLine;
        // Only the lines the paint asks for: a frame may have thousands.
        if (y + kLegendLine < event->rect().top() || y > event->rect().bottom())
            continue;
        const SignalMapRow &r = *sigs[s];
        p.fillRect(QRect(kMargin, y + 4, 14, kLegendLine - 8), signalColour(s));
        QString text = r.byte >= 0 ? QStringLiteral("%1: byte %2, bit %3, %4 bits, %5")
                                         .arg(r.signal.name)
                                         .arg(r.byte)
                                         .arg(r.bit)
                                         .arg(r.signal.length)
                                         .arg(r.signal.byteOrder == Dbc::ByteOrder::Intel ? QStringLiteral("intel")
                                                                                          : QStringLiteral("motorola"))
                                   : QStringLiteral("%1: start bit not carried, %2 bits").arg(r.signal.name).arg(r.signal.length);
        // A signal can have its start bit in the data and still lack others, so this is told apart
        // from a missing start bit.
        if (!r.complete)
            text += QStringLiteral(" (incomplete)");
        if (!r.signal.unit.isEmpty())
            text += QStringLiteral(", unit ") + r.signal.unit;
        p.setPen(ink);
        p.drawText(QRect(kMargin + 20, y, width() - 2 * kMargin - 20, kLegendLine), Qt::AlignLeft | Qt::AlignVCenter,
                   text);
    }
}
