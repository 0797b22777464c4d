#pragma once
#include <QColor>
#include <QPointF>
#include <QString>
#include <QVector>
#include <QWidget>

// Values over time of a few signals, drawn with QPainter: per pixel column
// only the lowest and highest value is drawn, so an hour of points costs
// what the width costs. Signals of one unit share a value axis; of several
// units each has a lane with its own axis. A grid marks the axes' steps, and
// the mouse reads every signal's value at its time. The wheel or + and - zoom the time axis, dragging or
// the arrow keys pan it, Home shows everything; at the right end it follows
// new values. A NaN value is a gap (no valid value then).
class SignalPlot : public QWidget
{
    Q_OBJECT
public:
    explicit SignalPlot(QWidget *parent = nullptr);

    struct Series {
        QString name;
        QString unit;
        QColor color;
        QVector<QPointF> points; // x in seconds, ascending
    };
    // Series by key: added, appended to, removed.
    void setSeries(int key, const QString &name, const QString &unit);
    void removeSeries(int key);
    bool hasSeries(int key) const;
    void append(int key, const QVector<QPointF> &points);
    void clearPoints();
    void clearAll();
    int seriesCount() const { return int(series.size()); }
    const Series *seriesOf(int key) const;

    // The visible time range in seconds.
    double left() const { return x0; }
    double right() const { return x1; }
    void setRange(double from, double to);
    void zoom(double factor);   // < 1 zooms in, around the middle
    void pan(double fraction);  // of the visible width; negative to the left
    void fitAll();
    bool following() const { return follow; }
    // The source's clock has reached nowS: while following, the visible
    // range keeps its width and ends at nowS (or at its width, from 0), so a
    // quiet live bus still scrolls.
    void followTo(double nowS);
    // The width shown while following: a capture's length, or the last
    // seconds of a live bus.
    void setSpan(double seconds);

    static constexpr int kMaxPoints = 200000; // per series; thinned beyond

    // A value axis: the series drawn against it, its unit and its range
    // over the visible time, and the values its marks stand at.
    struct Axis {
        QVector<int> keys;
        QString unit;
        double lo = 0, hi = 1;
        QVector<double> marks;
    };
    // One axis when every series has the same unit, else one lane each.
    QVector<Axis> axes() const;
    // The value each series holds at time t (seconds): "EngSpeed (In 1):
    // 1500 rpm", a series with no valid value then says "no value".
    QStringList readout(double t) const;
    // The time under the mouse, NaN when it is not over the plot.
    double cursorTime() const { return cursorT; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void describe();
    double dataEnd() const;
    double dataStart() const;
    QVector<QPair<int, Series>> series;
    double x0 = 0, x1 = 10;
    double clockS = 0; // the source's clock, from followTo()
    double cursorT = qQNaN();
    QRect plotArea() const;
    void drawSeries(QPainter &p, const Series &s, const QRect &lane, double lo, double hi);
    bool follow = true;
    bool dragging = false;
    int dragX = 0;
    double dragX0 = 0;
};
