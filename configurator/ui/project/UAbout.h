#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

class TFAbout : public QDialog
{
    Q_OBJECT
public:
    // workspaceDir: shown on a line of its own, so users can find their projects.
    explicit TFAbout(QWidget *parent = nullptr, const QString &workspaceDir = QString());

    QLabel *Logo;
    QLabel *WorkspaceLabel; // the workspace folder; nullptr when none was given
    QLabel *LinkLabel;
    QPushButton *OKButton;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
