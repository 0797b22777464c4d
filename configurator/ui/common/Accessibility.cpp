#include "Accessibility.h"
#include "GridEditor.h"
#include "UMarvoldeFirmWare.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace {

// The convention of the platform's screen readers for a drop-down list.
constexpr bool choiceIsName()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return false;
#else
    return true;
#endif
}

class ComboAccess : public QAccessibleWidget
{
public:
    explicit ComboAccess(QComboBox *c) : QAccessibleWidget(c, QAccessible::ComboBox) {}

    QComboBox *combo() const { return static_cast<QComboBox *>(widget()); }
    QLineEdit *edit() const { return combo()->isEditable() ? combo()->lineEdit() : nullptr; }
    QString choice() const { return edit() ? edit()->text() : combo()->currentText(); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return choice();
        // Where the label reaches the reader by the labelled-by relation
        // (Linux), the list announces its choice as its name; elsewhere the
        // name is the label (accessible name, buddy label or group title)
        // and the choice is the value.
        if (t == QAccessible::Name && choiceIsName() && !choice().isEmpty()
            && !relations(QAccessible::Label).isEmpty())
            return choice();
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return edit() ? 2 : 1; }

    QAccessibleInterface *child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(combo()->view());
        if (index == 1 && edit())
            return QAccessible::queryAccessibleInterface(edit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        if (child->object() == combo()->view())
            return 0;
        if (edit() && child->object() == edit())
            return 1;
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        if (edit() && edit()->isVisible()) {
            const QRect r(edit()->mapToGlobal(QPoint(0, 0)), edit()->size());
            if (r.contains(x, y))
                return child(1);
        }
        return nullptr;
    }

    QAccessibleInterface *parent() const override
    {
        // A grid cell's list is listed by the grid's window (see EditorWindowAccess).
        if (qobject_cast<GridEditor *>(combo()->window()) && combo()->parentWidget()
            && qobject_cast<QAbstractItemView *>(combo()->parentWidget()->parentWidget()))
            return QAccessible::queryAccessibleInterface(combo()->window());
        return QAccessibleWidget::parent();
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.hasPopup = true;
        s.expanded = combo()->view()->isVisible();
        s.collapsed = !s.expanded;
        s.editable = edit() != nullptr;
        return s;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

    void doAction(const QString &name) override
    {
        if (name != showMenuAction() && name != pressAction())
            return QAccessibleWidget::doAction(name);
        if (combo()->view()->isVisible())
            combo()->hidePopup();
        else
            combo()->showPopup();
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

// The grid's own interface lists its cells but not the editor open in one.
class EditorWindowAccess : public QAccessibleWidget
{
public:
    explicit EditorWindowAccess(GridEditor *w) : QAccessibleWidget(w, QAccessible::Dialog) {}

    QWidget *cellEditor() const
    {
        const auto *w = static_cast<GridEditor *>(widget());
        return w->Grid ? w->Grid->openEditor() : nullptr;
    }

    int childCount() const override { return QAccessibleWidget::childCount() + (cellEditor() ? 1 : 0); }

    QAccessibleInterface *child(int index) const override
    {
        const int own = QAccessibleWidget::childCount();
        if (index < own)
            return QAccessibleWidget::child(index);
        if (index == own && cellEditor())
            return QAccessible::queryAccessibleInterface(cellEditor());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (child && cellEditor() && child->object() == cellEditor())
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("TFMarvoldeFirmWare"))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    if (className == QLatin1String("GridEditor"))
        return new EditorWindowAccess(static_cast<GridEditor *>(object));
    if (className == QLatin1String("QComboBox"))
        return new ComboAccess(static_cast<QComboBox *>(object));
    return nullptr;
}

} // namespace

void Accessibility::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
}
