#include "TextInput.h"
#include "Messages.h"
#include "TextRules.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QValidator>

namespace {

// A validator sees every change of the box's text, however it came
// (typing, paste from the keyboard or the context menu, the X11 selection,
// a drop, an input method) and may change it before it is taken.
class ControlCharacterFilter : public QValidator
{
public:
    explicit ControlCharacterFilter(QLineEdit *e) : QValidator(e), edit(e) {}

    State validate(QString &input, int &pos) const override
    {
        // Unmodified means the program set the text (a loaded document);
        // that is shown as it is.
        if (!edit || !edit->isModified())
            return Acceptable;
        int removed = 0;
        const QString clean = TextRules::withoutRefusedInput(input, &removed);
        if (!removed)
            return Acceptable;
        int before = 0;
        for (int i = 0; i < pos && i < input.size(); ++i)
            before += TextRules::isRefusedInput(input, i) ? 1 : 0;
        input = clean;
        pos -= before;
        if (!noticePending) {
            noticePending = true;
            // Not from inside the box's own change: a message box runs an
            // event loop, which must not meet the edit half done.
            QMetaObject::invokeMethod(
                const_cast<ControlCharacterFilter *>(this),
                [this] {
                    noticePending = false;
                    Messages::information(edit ? edit->window() : nullptr, TextInput::removedNotice());
                },
                Qt::QueuedConnection);
        }
        return Acceptable;
    }

private:
    QPointer<QLineEdit> edit;
    mutable bool noticePending = false;
};

} // namespace

namespace TextInput {

QString removedNotice()
{
    return QStringLiteral("Control characters cannot be stored in a project: they were removed from the pasted text.");
}

void guard(QLineEdit *edit)
{
    if (edit)
        edit->setValidator(new ControlCharacterFilter(edit));
}

void guard(QComboBox *combo)
{
    if (combo && combo->lineEdit())
        guard(combo->lineEdit());
}

} // namespace TextInput
