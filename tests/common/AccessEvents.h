#pragma once
// The accessibility events the program sends, recorded as a screen reader
// receives them. The offscreen platform drops them until accessibility is
// switched on through Qt's platform layer (its private headers); without
// those headers switchOn() fails and a test skips its event checks.
#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QString>
#if defined(GW_HAVE_QPA_ACCESS)
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#endif

namespace AccessEvents {

struct Seen {
    QAccessible::Event type;
    QPointer<QObject> object;
    QString name;        // the object's name when the event came
    QString description; // and its description
};

inline QList<Seen> &seen()
{
    static QList<Seen> list;
    return list;
}

inline void record(QAccessibleEvent *event)
{
    Seen s{event->type(), event->object(), QString(), QString()};
    if (QAccessibleInterface *i = event->accessibleInterface()) {
        s.name = i->text(QAccessible::Name);
        s.description = i->text(QAccessible::Description);
    }
    seen().append(s);
}

// True when the events now reach record().
inline bool switchOn()
{
#if defined(GW_HAVE_QPA_ACCESS)
    QAccessible::installUpdateHandler(record);
    if (QPlatformAccessibility *a = QGuiApplicationPrivate::platformIntegration()->accessibility())
        a->setActive(true);
    return QAccessible::isActive();
#else
    return false;
#endif
}

inline QList<Seen> about(const QObject *object, QAccessible::Event type)
{
    QList<Seen> l;
    for (const Seen &s : seen())
        if (s.object == object && s.type == type)
            l << s;
    return l;
}

} // namespace AccessEvents
