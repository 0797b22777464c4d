#include "UpdaterMessages.h"

#include <QApplication>
#include <QMessageBox>

namespace {
UpdaterMessages::Handler &handler()
{
    static UpdaterMessages::Handler h;
    return h;
}
} // namespace

namespace UpdaterMessages {

void setHandler(Handler h) { handler() = std::move(h); }

void error(QWidget *parent, const QString &text)
{
    if (handler()) {
        handler()(Kind::Error, text);
        return;
    }
    QMessageBox::critical(parent, QApplication::applicationName(), text, QMessageBox::Ok);
}

bool question(QWidget *parent, const QString &text)
{
    if (handler())
        return handler()(Kind::Question, text);
    return QMessageBox::question(parent, QApplication::applicationName(), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No)
        == QMessageBox::Yes;
}

} // namespace UpdaterMessages
