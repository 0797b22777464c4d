/*
 * Draws signals as step lines over time in seconds, with zoom, pan and a readout at the mouse. The
 * visible range x0 to x1 is shared by painting, input and incoming data: while follow is set,
 * append and followTo move it along, and setRange, which zoom, pan and dragging go through,
 * decides whether following goes on. Painting works out the lanes afresh from the values in that
 * range, then draws each series into its lane. Points of a series must come in rising time,
 * because they are looked up by binary search.
 */
#include "SignalPlot.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// setSeries falls back on an index modulo 8, so at least eight colours must stay here.
const QColor kColors[] = {QColor(0, 90, 181), QColor(220, 50, 32), QColor(0, 140, 70), QColor(150, 60, 170),
                          QColor(200, 120, 0), QColor(0, 150, 160), QColor(120, 120, 120), QColor(160, 20, 90)};

// Six significant digits, with an exponent where the number needs it: 1234567 gives 1.23457e+06.
QString number(double v)
{
    return QString::number(v, 'g', 6);
}

} // namespace

SignalPlot::SignalPlot(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Plot"));
    // Lets the plot take focus by click and Tab, which the zoom and pan keys need.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(300, 160);
    setAccessibleName(QStringLiteral("Plot"));
    // Without tracking, move events come only while a button is held, and the readout would not
    // follow the mouse.
    setMouseTracking(true);
    describe();
}

// The pointer goes into the series list, so it holds only until the list is changed.
const SignalPlot::Series *SignalPlot::seriesOf(int key) const
{
    for (const auto &s : series)
        if (s.first == key)
            return &s.second;
    return nullptr;
}

bool SignalPlot::hasSeries(int key) const { return seriesOf(key) != nullptr; }

// A key already known keeps its points and colour and only changes name and unit; a new key gets
// an empty series.
void SignalPlot::setSeries(int key, const QString &name, const QString &unit)
{
    for (auto &s : series)
        if (s.first == key) {
            s.second.name = name;
            s.second.unit = unit;
            update();
            return;
        }
    Series s;
    s.name = name;
    s.unit = unit;
    // A colour no other series has, where there is one.
    for (const QColor &c : kColors) {
        bool used = false;
        for (const auto &o : series)
            used = used || o.second.color == c;
        if (!used) {
            s.color = c;
            break;
        }
    }
    // With all eight colours taken, the ninth series has index 8 and takes colour 8 % 8 = 0, the
    // first again.
    if (!s.color.isValid())
        s.color = kColors[series.size() % 8];
    series.append({key, s});
    describe();
    update();
}

void SignalPlot::removeSeries(int key)
{
    for (int i = 0; i < series.size(); ++i)
        if (series[i].first == key) {
            series.remove(i);
            break;
        }
    describe();
    update();
}

// Points for a key without a series are dropped.
void SignalPlot::append(int key, const QVector<QPointF> &points)
{
    if (points.isEmpty())
        return;
    for (auto &s : series)
        if (s.first == key) {
            QVector<QPointF> &p = s.second.points;
            p += points;
            // Past the limit every second point is dropped, which keeps the early history at about
            // half the detail instead of cutting it off.
            if (p.size() > kMaxPoints) {
                QVector<QPointF> kept;
                kept.reserve(p.size() / 2 + 1);
                for (int i = 0; i < p.size(); i += 2)
                    kept.append(p[i]);
                p.swap(kept);
            }
        }
    // The range moves only when data passes its right edge, and it keeps its width: with 0 to 10
    // shown, a point at 12 gives 2 to 12.
    if (follow) {
        const double w = x1 - x0;
        const double end = dataEnd();
        if (end > x1) {
            x1 = end;
            x0 = end - w;
        }
    }
    update();
}

// The series stay with their names and colours; the range and the clock start over, and following
// is on again.
void SignalPlot::clearPoints()
{
    for (auto &s : series)
        s.second.points.clear();
    x0 = 0;
    x1 = 10;
    clockS = 0;
    follow = true;
    update();
}

void SignalPlot::clearAll()
{
    series.clear();
    clearPoints();
    describe();
}

// The last point of a series is its latest, so one look per series is enough. Without points the
// end is 0.
double SignalPlot::dataEnd() const
{
    double end = 0;
    for (const auto &s : series)
        if (!s.second.points.isEmpty())
            end = std::max(end, s.second.points.last().x());
    return end;
}

double SignalPlot::dataStart() const
{
    // Starting from the end makes start and end equal when there are no points, which fitAll
    // relies on.
    double start = dataEnd();
    for (const auto &s : series)
        if (!s.second.points.isEmpty())
            start = std::min(start, s.second.points.first().x());
    return start;
}

void SignalPlot::setRange(double from, double to)
{
    // The width must stay above zero, as painting divides by it. The negated test also replaces an
    // end that is NaN. A range from 5 to 5 becomes 5 to 5.001.
    if (!(to > from))
        to = from + 1e-3;
    x0 = from;
    x1 = to;
    // Moving back from the newest data stops following; reaching it again resumes it.
    follow = x1 >= dataEnd();
    update();
}

void SignalPlot::followTo(double nowS)
{
    // Kept even when not following, so that setSpan can jump to the present later.
    clockS = nowS;
    if (!follow)
        return;
    const double w = x1 - x0;
    // The left edge does not go below 0: at a width of 10, time 3 shows 0 to 10 and time 25 shows
    // 15 to 25.
    x1 = std::max(nowS, w);
    x0 = x1 - w;
    update();
}

void SignalPlot::setSpan(double seconds)
{
    if (!(seconds > 0))
        return;
    follow = true;
    // followTo takes the width from x1 - x0, so the new width is set first. A span of 5 at clock
    // 25 ends up as 20 to 25.
    x0 = x1 - seconds;
    followTo(clockS);
}

void SignalPlot::zoom(double factor)
{
    // While following, the right edge stays put so the newest data stays in view; otherwise the
    // middle does. Factor 0.8 turns 0 to 10 into 2 to 10, or into 1 to 9.
    const double mid = follow ? x1 : (x0 + x1) / 2;
    const double w = std::clamp((x1 - x0) * factor, 1e-3, 1e7);
    if (follow)
        setRange(mid - w, mid);
    else
        setRange(mid - w / 2, mid + w / 2);
}

// A positive fraction moves to later times: 0.2 turns 0 to 10 into 2 to 12.
void SignalPlot::pan(double fraction)
{
    const double d = (x1 - x0) * fraction;
    setRange(x0 + d, x1 + d);
}

void SignalPlot::fitAll()
{
    const double a = dataStart(), b = dataEnd();
    // With no points, or all at one time, ten seconds are shown.
    setRange(a, b > a ? b : a + 10);
    follow = true;
}

// Gives screen readers the names of the plotted signals, since the drawing itself tells them
// nothing.
void SignalPlot::describe()
{
    QStringList names;
    for (const auto &s : series)
        names << s.second.name;
    setAccessibleDescription(names.isEmpty() ? QStringLiteral("No signal ticked for the plot")
                                             : QStringLiteral("Values over time of ") + names.join(QStringLiteral(", ")));
}

namespace {

// Marks at 1, 2 or 5 times a power of ten, about four over the range.
QVector<double> niceMarks(double lo, double hi)
{
    const double span = hi - lo;
    // Without a usable span a single mark is returned, as the logarithm below needs a positive
    // number.
    if (!(span > 0) || !std::isfinite(span))
        return {lo};
    // For 0 to 10 the rough step is 2.5 and the power 1; 5 is the first factor to reach it, giving
    // marks at 0, 5 and 10. A rough step of 7 is reached by none of the three and keeps the preset
    // 10.
    const double rough = span / 4;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power * 10;
    for (const double f : {1.0, 2.0, 5.0})
        if (power * f >= rough) {
            step = power * f;
            break;
        }
    QVector<double> out;
    // The small tolerance keeps a last mark that rounding pushed just past hi, and a value that is
    // zero but for rounding is written as 0. The count is capped at 20.
    for (double v = std::ceil(lo / step) * step; v <= hi + step * 1e-9 && out.size() < 20; v += step)
        out << (std::abs(v) < step * 1e-9 ? 0.0 : v);
    return out;
}

// The lowest and highest valid value in [x0, x1], the one holding at x0
// included; false when there is none.
bool visibleRange(const QVector<QPointF> &pts, double x0, double x1, double *lo, double *hi)
{
    // Finds the first point at or after x0, then steps back one, since the earlier value still
    // holds at the left edge.
    auto first = std::lower_bound(pts.begin(), pts.end(), x0, [](const QPointF &a, double x) { return a.x() < x; });
    if (first != pts.begin())
        --first;
    *lo = qInf();
    *hi = -qInf();
    for (auto it = first; it != pts.end() && it->x() <= x1; ++it)
        if (!std::isnan(it->y())) {
            *lo = std::min(*lo, it->y());
            *hi = std::max(*hi, it->y());
        }
    // lo is still infinite when no valid value was met.
    return std::isfinite(*lo);
}

} // namespace

QVector<SignalPlot::Axis> SignalPlot::axes() const
{
    // Series that all have the same unit share one lane and scale; as soon as one differs, each
    // series gets its own lane.
    bool oneUnit = true;
    for (const auto &e : series)
        oneUnit = oneUnit && e.second.unit == series.first().second.unit;
    QVector<Axis> out;
    QVector<bool> seen;
    for (const auto &e : series) {
        if (out.isEmpty() || !oneUnit) {
            Axis a;
            a.unit = e.second.unit;
            out << a;
            seen << false;
        }
        Axis &a = out.last();
        a.keys << e.first;
        double lo = 0, hi = 0;
        if (visibleRange(e.second.points, x0, x1, &lo, &hi)) {
            // The first range found sets the lane's limits, later ones widen them; seen tells the
            // two cases apart.
            a.lo = seen.last() ? std::min(a.lo, lo) : lo;
            a.hi = seen.last() ? std::max(a.hi, hi) : hi;
            seen.last() = true;
        }
    }
    for (Axis &a : out) {
        // A flat line would make the scale divide by zero. A constant 5 gets the limits 4 and 6.
        if (a.hi - a.lo < 1e-12) {
            a.lo -= 1;
            a.hi += 1;
        }
        a.marks = niceMarks(a.lo, a.hi);
    }
    return out;
}

QStringList SignalPlot::readout(double t) const
{
    QStringList out;
    for (const auto &e : series) {
        const QVector<QPointF> &pts = e.second.points;
        // The point before the one found is the last at or before t. With points at 1 and 3, time
        // 2 reads the value of 1, and time 3 that of 3.
        auto after = std::upper_bound(pts.begin(), pts.end(), t, [](double x, const QPointF &a) { return x < a.x(); });
        QString value = QStringLiteral("no value");
        if (after != pts.begin() && !std::isnan((after - 1)->y()))
            value = e.second.unit.isEmpty() ? number((after - 1)->y())
                                            : QStringLiteral("%1 %2").arg(number((after - 1)->y()), e.second.unit);
        out << QStringLiteral("%1: %2").arg(e.second.name, value);
    }
    return out;
}

QRect SignalPlot::plotArea() const
{
    const QFontMetrics fm = fontMetrics();
    // Room on the left for the value marks.
    const int axisW = fm.horizontalAdvance(QStringLiteral("-0.00000e+00")) + 8;
    // The legend goes in the strip left above, the time marks in the one below.
    return rect().adjusted(axisW, fm.height() + 6, -10, -(fm.height() + 8));
}

// Reduces the points to a few lines per pixel column, so dense data costs no more lines than the
// width allows while its peaks still show.
void SignalPlot::drawSeries(QPainter &p, const Series &s, const QRect &area, double lo, double hi)
{
    const QVector<QPointF> &pts = s.points;
    auto first = std::lower_bound(pts.begin(), pts.end(), x0, [](const QPointF &a, double x) { return a.x() < x; });
    if (first != pts.begin())
        --first; // the value holding at the left edge
    const int columns = area.width();
    const double span = x1 - x0;
    p.setPen(s.color);
    // A tenth of the lane free above and below the values.
    const auto yOf = [&](double v) { return area.bottom() - (0.1 + 0.8 * (v - lo) / (hi - lo)) * area.height(); };
    // Per column the first, lowest, highest and last valid value; a
    // step line, as the PLC holds each value until the next.
    double prevY = qQNaN();
    int prevCol = -1, col = -1;
    bool cAny = false;
    double cFirst = 0, cLo = 0, cHi = 0, cLast = qQNaN();
    // Draws the column collected so far: a step from the held value to its first one, then a
    // stroke from lowest to highest. It then remembers the last value as the one held on.
    auto flush = [&]() {
        if (col < 0)
            return;
        const double x = area.left() + col;
        if (cAny) {
            if (!std::isnan(prevY))
                p.drawLine(QPointF(x, prevY), QPointF(x, yOf(cFirst)));
            p.drawLine(QPointF(x, yOf(cLo)), QPointF(x, yOf(cHi)));
        }
        // An invalid last value ends the line, which leaves a gap until the next valid point.
        prevY = std::isnan(cLast) ? qQNaN() : yOf(cLast);
        prevCol = col;
    };
    for (auto it = first; it != pts.end(); ++it) {
        // With 0 to 10 shown on 500 columns, a point at 2.5 falls in column 125. The clamp puts
        // the point before the left edge in column 0.
        const int c = std::clamp(int(std::floor((it->x() - x0) / span * columns)), 0, columns - 1);
        if (c != col) {
            flush();
            // The value held up to this point.
            if (!std::isnan(prevY))
                p.drawLine(QPointF(area.left() + prevCol, prevY), QPointF(area.left() + c, prevY));
            col = c;
            cAny = false;
        }
        const double y = it->y();
        if (!std::isnan(y)) {
            if (!cAny) {
                cFirst = cLo = cHi = y;
                cAny = true;
            } else {
                cLo = std::min(cLo, y);
                cHi = std::max(cHi, y);
            }
        }
        // Invalid values are taken here too, unlike in the lowest and highest, so that flush can
        // break the line.
        cLast = y;
        if (it->x() > x1)
            break;
    }
    flush();
    // The last value holds to the right edge.
    if (!std::isnan(prevY) && prevCol >= 0)
        p.drawLine(QPointF(area.left() + prevCol, prevY), QPointF(area.right(), prevY));
}

void SignalPlot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const QFontMetrics fm = fontMetrics();
    const QRect area = plotArea();
    // Too small to draw in; the background is already filled.
    if (area.width() < 10 || area.height() < 10)
        return;
    const double span = x1 - x0;
    const QVector<Axis> lanes = axes();
    const QColor gridColor = palette().color(QPalette::Midlight);
    const int laneCount = std::max<int>(1, int(lanes.size()));
    const int laneH = area.height() / laneCount;
    // Time grid and marks: five of them.
    for (int k = 0; k <= 4; ++k) {
        const double x = area.left() + area.width() * k / 4.0;
        p.setPen(QPen(gridColor, 1, Qt::DotLine));
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        p.setPen(palette().color(QPalette::Text));
        const QString t = QStringLiteral("%1 s").arg(number(x0 + span * k / 4.0));
        const int w = fm.horizontalAdvance(t);
        // The first label starts at its line and the last ends at its line, so both stay within
        // the plot's width; the others are centred.
        const int at = k == 0 ? int(x) : k == 4 ? int(x) - w : int(x) - w / 2;
        p.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + 3));
        p.drawText(at, area.bottom() + fm.height() + 4, t);
    }
    for (int i = 0; i < lanes.size(); ++i) {
        const Axis &a = lanes[i];
        const QRect lane(area.left(), area.top() + i * laneH, area.width(), laneH);
        // A tenth of the lane free above and below the values.
        const auto yOf = [&](double v) { return lane.bottom() - (0.1 + 0.8 * (v - a.lo) / (a.hi - a.lo)) * lane.height(); };
        for (const double m : a.marks) {
            const double y = yOf(m);
            p.setPen(QPen(gridColor, 1, Qt::DotLine));
            p.drawLine(QPointF(lane.left(), y), QPointF(lane.right(), y));
            p.setPen(palette().color(QPalette::Text));
            const QString t = number(m);
            p.drawText(QRectF(0, y - fm.height() / 2.0, lane.left() - 4, fm.height()), Qt::AlignRight | Qt::AlignVCenter, t);
        }
        if (!a.unit.isEmpty()) {
            p.setPen(palette().color(QPalette::Text));
            p.drawText(QRect(2, lane.top(), lane.left() - 6, fm.height()), Qt::AlignLeft | Qt::AlignTop, a.unit);
        }
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(lane);
        for (const int key : a.keys)
            if (const Series *s = seriesOf(key))
                drawSeries(p, *s, lane, a.lo, a.hi);
    }
    if (lanes.isEmpty()) {
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(area);
    }
    // The legend: each signal in its colour, with its unit.
    int legendX = area.left();
    for (const auto &e : series) {
        p.setPen(e.second.color);
        const QString label = e.second.unit.isEmpty() ? e.second.name : QStringLiteral("%1 [%2]").arg(e.second.name, e.second.unit);
        p.drawText(legendX, fm.ascent() + 2, label);
        legendX += fm.horizontalAdvance(label) + 16;
    }
    // The values at the mouse's time.
    if (std::isfinite(cursorT) && cursorT >= x0 && cursorT <= x1 && !series.isEmpty()) {
        const double x = area.left() + (cursorT - x0) / span * area.width();
        p.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DashLine));
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        QStringList lines = readout(cursorT);
        lines.prepend(QStringLiteral("%1 s").arg(number(cursorT)));
        int boxW = 0;
        for (const QString &l : lines)
            boxW = std::max(boxW, fm.horizontalAdvance(l));
        QRect box(0, area.top() + 4, boxW + 12, int(lines.size()) * fm.height() + 8);
        // The box goes right of the mouse line, or left of it where it would pass the right edge.
        box.moveLeft(x + 8 + box.width() <= area.right() ? int(x) + 8 : int(x) - 8 - box.width());
        p.fillRect(box, palette().color(QPalette::ToolTipBase));
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(box);
        for (int k = 0; k < lines.size(); ++k) {
            p.setPen(k == 0 ? palette().color(QPalette::ToolTipText) : series[k - 1].second.color);
            p.drawText(box.left() + 6, box.top() + 4 + fm.ascent() + k * fm.height(), lines[k]);
        }
    }
    if (series.isEmpty())
        p.drawText(area, Qt::AlignCenter, QStringLiteral("Tick signals in the table to plot them."));
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void SignalPlot::wheelEvent(QWheelEvent *e)
{
    // The factors are inverse, 0.8 * 1.25 = 1, so a step in and a step out restore the width
    // unless the clamp cut in.
    zoom(e->angleDelta().y() > 0 ? 0.8 : 1.25);
    e->accept();
}

void SignalPlot::mousePressEvent(QMouseEvent *e)
{
    dragging = e->button() == Qt::LeftButton;
    dragX = int(e->position().x());
    // Each move is reckoned from the range at the press, so rounding does not add up over a drag.
    dragX0 = x0;
    setFocus();
}

void SignalPlot::mouseMoveEvent(QMouseEvent *e)
{
    const QRect area = plotArea();
    const double mx = e->position().x();
    // NaN hides the readout, as it is while dragging or when the mouse is beside the plot area.
    cursorT = area.width() > 0 && mx >= area.left() && mx <= area.right() && !dragging
                  ? x0 + (mx - area.left()) / area.width() * (x1 - x0)
                  : qQNaN();
    update();
    if (!dragging || width() <= 0)
        return;
    const double w = x1 - x0;
    // Dragging right shows earlier times: 50 pixels on a widget 500 wide with 10 seconds shown
    // gives d = -1.
    const double d = double(dragX - int(e->position().x())) / width() * w;
    setRange(dragX0 + d, dragX0 + d + w);
}

void SignalPlot::mouseReleaseEvent(QMouseEvent *) { dragging = false; }

void SignalPlot::leaveEvent(QEvent *)
{
    cursorT = qQNaN();
    update();
}

void SignalPlot::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Plus:
    // On many keyboards plus shares its key with the equals sign, so zooming in works without
    // Shift.
    case Qt::Key_Equal: zoom(0.8); break;
    case Qt::Key_Minus: zoom(1.25); break;
    case Qt::Key_Left: pan(-0.2); break;
    case Qt::Key_Right: pan(0.2); break;
    case Qt::Key_Home: fitAll(); break;
    // Returns before accept, so the base class decides what happens to other keys.
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}
