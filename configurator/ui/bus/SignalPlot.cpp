#include "SignalPlot.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

const QColor kColors[] = {QColor(0, 90, 181), QColor(220, 50, 32), QColor(0, 140, 70), QColor(150, 60, 170),
                          QColor(200, 120, 0), QColor(0, 150, 160), QColor(120, 120, 120), QColor(160, 20, 90)};

QString number(double v)
{
    return QString::number(v, 'g', 6);
}

} // namespace

SignalPlot::SignalPlot(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Plot"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(300, 160);
    setAccessibleName(QStringLiteral("Plot"));
    describe();
}

const SignalPlot::Series *SignalPlot::seriesOf(int key) const
{
    for (const auto &s : series)
        if (s.first == key)
            return &s.second;
    return nullptr;
}

bool SignalPlot::hasSeries(int key) const { return seriesOf(key) != nullptr; }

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

void SignalPlot::append(int key, const QVector<QPointF> &points)
{
    if (points.isEmpty())
        return;
    for (auto &s : series)
        if (s.first == key) {
            QVector<QPointF> &p = s.second.points;
            p += points;
            if (p.size() > kMaxPoints) {
                QVector<QPointF> kept;
                kept.reserve(p.size() / 2 + 1);
                for (int i = 0; i < p.size(); i += 2)
                    kept.append(p[i]);
                p.swap(kept);
            }
        }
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
    double start = dataEnd();
    for (const auto &s : series)
        if (!s.second.points.isEmpty())
            start = std::min(start, s.second.points.first().x());
    return start;
}

void SignalPlot::setRange(double from, double to)
{
    if (!(to > from))
        to = from + 1e-3;
    x0 = from;
    x1 = to;
    follow = x1 >= dataEnd();
    update();
}

void SignalPlot::followTo(double nowS)
{
    clockS = nowS;
    if (!follow)
        return;
    const double w = x1 - x0;
    x1 = std::max(nowS, w);
    x0 = x1 - w;
    update();
}

void SignalPlot::setSpan(double seconds)
{
    if (!(seconds > 0))
        return;
    follow = true;
    x0 = x1 - seconds;
    followTo(clockS);
}

void SignalPlot::zoom(double factor)
{
    const double mid = follow ? x1 : (x0 + x1) / 2;
    const double w = std::clamp((x1 - x0) * factor, 1e-3, 1e7);
    if (follow)
        setRange(mid - w, mid);
    else
        setRange(mid - w / 2, mid + w / 2);
}

void SignalPlot::pan(double fraction)
{
    const double d = (x1 - x0) * fraction;
    setRange(x0 + d, x1 + d);
}

void SignalPlot::fitAll()
{
    const double a = dataStart(), b = dataEnd();
    setRange(a, b > a ? b : a + 10);
    follow = true;
}

void SignalPlot::describe()
{
    QStringList names;
    for (const auto &s : series)
        names << s.second.name;
    setAccessibleDescription(names.isEmpty() ? QStringLiteral("No signal ticked for the plot")
                                             : QStringLiteral("Values over time of ") + names.join(QStringLiteral(", ")));
}

void SignalPlot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const QFontMetrics fm = fontMetrics();
    const int legendH = fm.height() + 6;
    const QRect area = rect().adjusted(10, legendH, -10,
                                       -(fm.height() + 8));
    if (area.width() < 10 || area.height() < 10)
        return;
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(area);

    // Each series on its own scale, fitted to what is visible.
    const int columns = area.width();
    const double span = x1 - x0;
    int legendX = area.left();
    for (const auto &entry : series) {
        const Series &s = entry.second;
        const QVector<QPointF> &pts = s.points;
        auto first = std::lower_bound(pts.begin(), pts.end(), x0, [](const QPointF &a, double x) { return a.x() < x; });
        if (first != pts.begin())
            --first; // the value holding at the left edge
        double lo = qInf(), hi = -qInf();
        for (auto it = first; it != pts.end() && it->x() <= x1; ++it)
            if (!std::isnan(it->y())) {
                lo = std::min(lo, it->y());
                hi = std::max(hi, it->y());
            }
        p.setPen(s.color);
        const QString label = s.unit.isEmpty() ? s.name : QStringLiteral("%1 [%2]").arg(s.name, s.unit);
        QString range = std::isfinite(lo) ? QStringLiteral(" %1..%2").arg(number(lo), number(hi)) : QString();
        p.drawText(legendX, fm.ascent() + 2, label + range);
        legendX += fm.horizontalAdvance(label + range) + 16;
        if (!std::isfinite(lo))
            continue;
        if (hi - lo < 1e-12) {
            lo -= 1;
            hi += 1;
        }
        // A tenth of the height free above and below the values.
        auto yOf = [&](double v) { return area.bottom() - (0.1 + 0.8 * (v - lo) / (hi - lo)) * area.height(); };
        // Per column the first, lowest, highest and last valid value; a
        // step line, as the PLC holds each value until the next.
        double prevY = qQNaN();
        int prevCol = -1, col = -1;
        bool cAny = false;
        double cFirst = 0, cLo = 0, cHi = 0, cLast = qQNaN();
        auto flush = [&]() {
            if (col < 0)
                return;
            const double x = area.left() + col;
            if (cAny) {
                if (!std::isnan(prevY))
                    p.drawLine(QPointF(x, prevY), QPointF(x, yOf(cFirst)));
                p.drawLine(QPointF(x, yOf(cLo)), QPointF(x, yOf(cHi)));
            }
            prevY = std::isnan(cLast) ? qQNaN() : yOf(cLast);
            prevCol = col;
        };
        for (auto it = first; it != pts.end(); ++it) {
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
            cLast = y;
            if (it->x() > x1)
                break;
        }
        flush();
        // The last value holds to the right edge.
        if (!std::isnan(prevY) && prevCol >= 0)
            p.drawLine(QPointF(area.left() + prevCol, prevY), QPointF(area.right(), prevY));
    }
    // Time axis: five marks.
    p.setPen(palette().color(QPalette::Text));
    for (int k = 0; k <= 4; ++k) {
        const double x = area.left() + area.width() * k / 4.0;
        const QString t = QStringLiteral("%1 s").arg(number(x0 + span * k / 4.0));
        const int w = fm.horizontalAdvance(t);
        const int at = k == 0 ? int(x) : k == 4 ? int(x) - w : int(x) - w / 2;
        p.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + 3));
        p.drawText(at, area.bottom() + fm.height() + 4, t);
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
    zoom(e->angleDelta().y() > 0 ? 0.8 : 1.25);
    e->accept();
}

void SignalPlot::mousePressEvent(QMouseEvent *e)
{
    dragging = e->button() == Qt::LeftButton;
    dragX = int(e->position().x());
    dragX0 = x0;
    setFocus();
}

void SignalPlot::mouseMoveEvent(QMouseEvent *e)
{
    if (!dragging || width() <= 0)
        return;
    const double w = x1 - x0;
    const double d = double(dragX - int(e->position().x())) / width() * w;
    setRange(dragX0 + d, dragX0 + d + w);
}

void SignalPlot::mouseReleaseEvent(QMouseEvent *) { dragging = false; }

void SignalPlot::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: zoom(0.8); break;
    case Qt::Key_Minus: zoom(1.25); break;
    case Qt::Key_Left: pan(-0.2); break;
    case Qt::Key_Right: pan(0.2); break;
    case Qt::Key_Home: fitAll(); break;
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}
