#pragma once
#include "DataMap.h"
#include "GsdFile.h"
#include "SignalMap.h"

#include <QList>
#include <QWidget>

// The PROFIBUS input and output data drawn as rows of bytes: every frame a
// labelled coloured span, the GSD module boundaries as thick lines, and the
// bits of the selected frame's signals inside its bytes, with a legend.
class SignalMapPicture : public QWidget
{
    Q_OBJECT
public:
    explicit SignalMapPicture(QWidget *parent = nullptr);

    void setData(const DataMap &map, const QList<GsdModule> &modules, const SignalMap &signalMap);
    // The frame whose signals are drawn: a receive (input) or send (output)
    // row from 1; row 0 selects none.
    void selectFrame(bool input, int row);
    bool selectedInput() const { return selInput; }
    int selectedRow() const { return selRow; }

    int bytesPerRow = 16;

    // What lies under a point: the byte and the data map entry holding it.
    struct Hit {
        bool valid = false;
        bool input = true;
        int64_t offset = -1;
        int entry = -1;      // index into the map's inputs or outputs; -1: none
    };
    Hit hitTest(const QPoint &p) const;
    // Where a byte of the input or output data is drawn.
    QRect byteRect(bool input, int64_t offset) const;
    // Where a bit (0 the least significant) of that byte is drawn.
    QRect bitRect(bool input, int64_t offset, int bit) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // What the picture shows for the selected frame, as text.
    QString describeSelection() const;

    // How often the selected signals' bits were worked out: once per change
    // of data or selection, never per paint.
    int bitComputations() const { return computed; }

signals:
    void frameClicked(bool input, int row);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    int sectionTop(bool input) const;
    int rowsOf(bool input) const;
    int legendTop() const;
    QVector<const SignalMapRow *> selectedSignals() const { return sel; }
    // The selected frame's signals and the bits each has in the data.
    void recompute();
    const DataMapEntry *entryAt(bool input, int64_t offset, int *index) const;

    DataMap map;
    QList<GsdModule> modules;
    SignalMap signalMap;
    bool selInput = true;
    int selRow = 0;
    QVector<const SignalMapRow *> sel;
    QVector<QVector<QPair<int64_t, int>>> selBits;
    int computed = 0;
};
