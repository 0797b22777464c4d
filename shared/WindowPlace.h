#pragma once
// Where the windows of both programs appear: centred on their screen, as the
// window system would not do it for us (without a window manager a window
// opens at the top left corner; a dialog opens over its parent).
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QWidget>

namespace WindowPlace {

// Centres the window's frame on the available area of its screen: the screen
// of its parent window, else its own (the primary screen until it was shown).
inline void centreOnScreen(QWidget *window)
{
    QScreen *screen = nullptr;
    if (QWidget *parent = window->parentWidget())
        screen = parent->window()->screen();
    if (!screen)
        screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Before the first showing the frame is not known yet and counts as none.
    const QSize frame = window->frameGeometry().size();
    window->move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
}

// Centres the window each time the program shows it (not when the user
// brings it back from the task bar).
inline void centreWhenShown(QWidget *window)
{
    struct Centring : QObject {
        using QObject::QObject;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Show && !event->spontaneous() && watched == parent())
                centreOnScreen(static_cast<QWidget *>(watched));
            return false;
        }
    };
    window->installEventFilter(new Centring(window));
}

} // namespace WindowPlace
