#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

class TFAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TFAbout(QWidget *parent = nullptr);

    QLabel *Logo;
    QLabel *LinkLabel;
    QPushButton *OKButton;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
