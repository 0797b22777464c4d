#include "Messages.h"

#include <QApplication>
#include <QMessageBox>

namespace {
Messages::Handler &handler()
{
    static Messages::Handler h;
    return h;
}

bool show(QWidget *parent, Messages::Kind kind, const QString &text)
{
    if (handler())
        return handler()(kind, text);
    const QString title = QApplication::applicationName();
    switch (kind) {
    case Messages::Kind::Information:
        QMessageBox::information(parent, title, text, QMessageBox::Ok);
        return true;
    case Messages::Kind::Error:
        QMessageBox::critical(parent, title, text, QMessageBox::Ok);
        return true;
    case Messages::Kind::Question:
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes;
    }
    return false;
}
} // namespace

namespace Messages {

void setHandler(Handler h) { handler() = std::move(h); }
void information(QWidget *parent, const QString &text) { show(parent, Kind::Information, text); }
void error(QWidget *parent, const QString &text) { show(parent, Kind::Error, text); }
bool question(QWidget *parent, const QString &text) { return show(parent, Kind::Question, text); }

} // namespace Messages
