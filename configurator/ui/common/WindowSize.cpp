#include "WindowSize.h"

#include <QEvent>
#include <QHash>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

// Of the screen's free area a window may take: room is left for the windows
// it is opened from.
constexpr double kShare = 0.8;
constexpr double kMaxGrowth = 1.5;

QHash<QString, QSize> &leftSizes()
{
    static QHash<QString, QSize> sizes;
    return sizes;
}

class Keeper : public QObject
{
public:
    Keeper(QWidget *w, const QSize &usual) : QObject(w), usual(usual) {}

    bool eventFilter(QObject *watched, QEvent *e) override
    {
        auto *w = static_cast<QWidget *>(watched);
        if (e->type() == QEvent::Show && !sized) {
            sized = true;
            const QSize left = leftSizes().value(w->objectName());
            if (left.isValid())
                w->resize(left);
            else if (QScreen *s = w->screen())
                w->resize(WindowSize::opening(usual, s->availableGeometry()));
        } else if (e->type() == QEvent::Hide && sized && !w->isMinimized()) {
            leftSizes().insert(w->objectName(), w->size());
        }
        return false;
    }

private:
    QSize usual;
    bool sized = false;
};

} // namespace

namespace WindowSize {

QSize opening(const QSize &usual, const QRect &available)
{
    if (available.isEmpty())
        return usual;
    // Grown only: on a screen smaller than usual the window keeps its usual size.
    const auto grow = [](int base, int room) {
        return std::max(base, std::min(int(room * kShare), int(base * kMaxGrowth)));
    };
    return {grow(usual.width(), available.width()), grow(usual.height(), available.height())};
}

void manage(QWidget *w, const QSize &usual)
{
    w->resize(usual);
    w->installEventFilter(new Keeper(w, usual));
}

} // namespace WindowSize
