#pragma once
#include <QColor>
#include <QPointF>
#include <QString>
#include <QVector>
#include <QWidget>

// Values over time of a few signals, drawn with QPainter: per pixel column
// only the lowest and highest value is drawn, so an hour of points costs
// what the width costs. The wheel or + and - zoom the time axis, dragging or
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

protected:
    void paintEvent(QPaintEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void describe();
    double dataEnd() const;
    double dataStart() const;
    QVector<QPair<int, Series>> series;
    double x0 = 0, x1 = 10;
    double clockS = 0; // the source's clock, from followTo()
    bool follow = true;
    bool dragging = false;
    int dragX = 0;
    double dragX0 = 0;
};
