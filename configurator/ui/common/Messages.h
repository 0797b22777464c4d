#pragma once
#include <QString>
#include <functional>

class QWidget;

// Every message box of the configurator goes through here, so tests can see
// what would have been shown (kind and exact text) without a modal loop.
namespace Messages {

enum class Kind { Information, Error, Question };

// Returns true for "yes"/"OK". Tests install a handler; null restores boxes.
using Handler = std::function<bool(Kind kind, const QString &text)>;
void setHandler(Handler handler);

void information(QWidget *parent, const QString &text); // plain box, OK button
void error(QWidget *parent, const QString &text);       // error symbol, OK button
bool question(QWidget *parent, const QString &text);    // Yes / No

} // namespace Messages
