/*
 * Asks for a project name and has ProjectOps create the project in destinationFolder, which must
 * be set before the dialog is shown. Each showing starts from an empty name. The mayClose flag
 * carries the outcome of the last attempt and decides whether a close request is accepted.
 */
#include "Unewp.h"
#include "Messages.h"
#include "ProjectOps.h"
#include "WindowPlace.h"
#include "TextInput.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFsaveproj::TFsaveproj(Workspace &w, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ws(w)
{
    setObjectName(QStringLiteral("Fsaveproj"));
    setWindowTitle(QStringLiteral("New project"));
    auto *label = new QLabel(QStringLiteral("Project name"), this);
    label->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    label->setBuddy(Edit1);
    Edit1->setAccessibleName(label->text());
    // The name becomes a folder and a line of the settings file.
    TextInput::guard(Edit1);
    bitbtn1 = new QPushButton(QStringLiteral("OK"), this);
    bitbtn1->setObjectName(QStringLiteral("bitbtn1"));
    bitbtn1->setDefault(true);
    bitbtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    bitbtn2->setObjectName(QStringLiteral("bitbtn2"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bitbtn1);
    buttons->addWidget(bitbtn2);
    auto *v = new QVBoxLayout(this);
    v->addWidget(label);
    v->addWidget(Edit1);
    v->addLayout(buttons);
    // The height comes from the finished layout, so this has to follow the adding of all widgets.
    setFixedSize(300, sizeHint().height());
    WindowPlace::centreWhenShown(this);

    connect(bitbtn1, &QPushButton::clicked, this, &TFsaveproj::BitBtn1Click);
    connect(bitbtn2, &QPushButton::clicked, this, &TFsaveproj::BitBtn2Click);
}

void TFsaveproj::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TFsaveproj::FormShow()
{
    setWindowTitle(QStringLiteral("New project"));
    Edit1->clear();
    enteredName.clear();
    mayClose = true;
    Edit1->setFocus();
}

// Shows every message from createProject, then closes only if the result allows it. When mayClose
// comes back false, the dialog stays open with the typed name still there to correct.
void TFsaveproj::BitBtn1Click()
{
    enteredName = Edit1->text();
    const auto r = ProjectOps::createProject(ws, destinationFolder, enteredName);
    for (const QString &m : r.messages)
        Messages::information(this, m);
    mayClose = r.mayClose;
    if (mayClose)
        done(QDialog::Accepted);
}

// A refused name leaves mayClose false, so it is raised again here to let the dialog go.
void TFsaveproj::BitBtn2Click()
{
    mayClose = true;
    done(QDialog::Rejected);
}

// BitBtn2Click ends in done() and not reject(), which would lead straight back here.
void TFsaveproj::reject()
{
    BitBtn2Click();
}

void TFsaveproj::closeEvent(QCloseEvent *e)
{
    if (FormCloseQuery())
        e->accept();
    else
        e->ignore();
}
