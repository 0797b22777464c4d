#pragma once
// Reads a window the way a screen reader does: through the QAccessible
// interfaces only, walking child() from the window's root.
#include <QAccessible>
#include <QAccessibleEvent>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace AccessTree {

// The interface of every node below root (root included), depth first.
inline QList<QAccessibleInterface *> nodes(QAccessibleInterface *root)
{
    QList<QAccessibleInterface *> out;
    if (!root || !root->isValid())
        return out;
    std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *i, int depth) {
        out << i;
        if (depth > 40)
            return;
        for (int c = 0; c < i->childCount(); ++c)
            if (QAccessibleInterface *ch = i->child(c); ch && ch->isValid())
                walk(ch, depth + 1);
    };
    walk(root, 0);
    return out;
}

inline QList<QAccessibleInterface *> nodes(QWidget *window)
{
    return nodes(QAccessible::queryAccessibleInterface(window));
}

// The node that stands for this widget, reached by walking from its window.
inline QAccessibleInterface *find(QWidget *w)
{
    for (QAccessibleInterface *i : nodes(w->window()))
        if (i->object() == w)
            return i;
    return nullptr;
}

inline QString name(QAccessibleInterface *i)
{
    return i ? i->text(QAccessible::Name) : QString();
}

// The names of the nodes that label i (a buddy label, a group's title).
inline QStringList labelledBy(QAccessibleInterface *i)
{
    QStringList l;
    if (!i)
        return l;
    for (const auto &r : i->relations(QAccessible::Label))
        l << r.first->text(QAccessible::Name);
    return l;
}

// The nearest enclosing node of role `role` (e.g. the grouping a control sits in).
inline QAccessibleInterface *enclosing(QAccessibleInterface *i, QAccessible::Role role)
{
    for (QAccessibleInterface *p = i ? i->parent() : nullptr; p; p = p->parent())
        if (p->role() == role)
            return p;
    return nullptr;
}

// One line per node: indentation, role number, name, description.
inline QString dump(QAccessibleInterface *root)
{
    QStringList lines;
    std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *i, int depth) {
        QString line = QString(depth * 2, QLatin1Char(' '))
            + QStringLiteral("role=%1 name=\"%2\" desc=\"%3\" value=\"%4\"")
                  .arg(int(i->role()), 0, 16)
                  .arg(i->text(QAccessible::Name), i->text(QAccessible::Description), i->text(QAccessible::Value));
        if (i->object())
            line += QStringLiteral(" [%1 %2]").arg(QLatin1String(i->object()->metaObject()->className()),
                                                   i->object()->objectName());
        lines << line;
        if (depth > 40)
            return;
        for (int c = 0; c < i->childCount(); ++c)
            if (QAccessibleInterface *ch = i->child(c); ch && ch->isValid())
                walk(ch, depth + 1);
    };
    if (root)
        walk(root, 0);
    return lines.join(QLatin1Char('\n'));
}

} // namespace AccessTree
