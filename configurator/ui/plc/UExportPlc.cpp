#include "UExportPlc.h"
#include "Messages.h"
#include "OutputFile.h"
#include "ProjectDoc.h"
#include "ProjectOutputs.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString projectName(const Workspace &ws)
{
    return QFileInfo(ws.ProjectDir).fileName();
}

// Where the last file was saved in this run; the next dialog starts there.
QString &lastSaveFolder()
{
    static QString folder;
    return folder;
}

} // namespace

TFExportPlc::TFExportPlc(Workspace &w, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), ws(w)
{
    setObjectName(QStringLiteral("FExportPlc"));
    setWindowTitle(QStringLiteral("Export for PLC"));

    CB_Format = new QComboBox(this);
    CB_Format->setObjectName(QStringLiteral("CB_Format"));
    for (const QString &name : Plc::formatNames()) {
        Plc::Format f;
        Plc::formatFromName(name, &f);
        CB_Format->addItem(Plc::formatTitle(f), name);
    }
    E_Prefix = new QLineEdit(Plc::defaultPrefix(projectName(ws)), this);
    E_Prefix->setObjectName(QStringLiteral("E_Prefix"));
    M_Preview = new QPlainTextEdit(this);
    M_Preview->setObjectName(QStringLiteral("M_Preview"));
    M_Preview->setReadOnly(true);
    M_Preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    M_Preview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Tab moves on to the buttons instead of staying in the text.
    M_Preview->setTabChangesFocus(true);
    LMessage = new QLabel(this);
    LMessage->setObjectName(QStringLiteral("LMessage"));
    LMessage->setWordWrap(true);

    auto *form = new QFormLayout;
    auto *formatLabel = new QLabel(QStringLiteral("&Format:"), this);
    formatLabel->setBuddy(CB_Format);
    CB_Format->setAccessibleName(QStringLiteral("Format"));
    form->addRow(formatLabel, CB_Format);
    auto *prefixLabel = new QLabel(QStringLiteral("Name &prefix:"), this);
    prefixLabel->setBuddy(E_Prefix);
    E_Prefix->setAccessibleName(QStringLiteral("Name prefix"));
    form->addRow(prefixLabel, E_Prefix);
    auto *previewLabel = new QLabel(QStringLiteral("P&review:"), this);
    previewLabel->setBuddy(M_Preview);
    M_Preview->setAccessibleName(QStringLiteral("Preview"));

    btn_Save = new QPushButton(QStringLiteral("&Save..."), this);
    btn_Save->setObjectName(QStringLiteral("btn_Save"));
    btn_Save->setDefault(true);
    btn_Close = new QPushButton(QStringLiteral("&Close"), this);
    btn_Close->setObjectName(QStringLiteral("btn_Close"));
    btn_Close->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_Save);
    buttons->addWidget(btn_Close);

    auto *v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(previewLabel);
    v->addWidget(M_Preview, 1);
    v->addWidget(LMessage);
    v->addLayout(buttons);
    resize(820, 600);

    connect(CB_Format, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(E_Prefix, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(btn_Save, &QPushButton::clicked, this, &TFExportPlc::btn_SaveClick);
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::reject);
    refresh();
    // The first choice first, not the default button.
    CB_Format->setFocus();
}

Plc::Format TFExportPlc::format() const
{
    Plc::Format f = Plc::Format::Scl;
    Plc::formatFromName(CB_Format->currentData().toString(), &f);
    return f;
}

bool TFExportPlc::refresh()
{
    // The documents are read afresh, as the data map window reads them.
    ProjectDocuments docs(ws);
    Plc::Options options;
    options.projectName = projectName(ws);
    options.prefix = E_Prefix->text();
    options.date = Plc::exportDate();
    options.programVersion = Plc::programVersion();
    QString error;
    current.clear();
    const bool ok = Plc::exportProject(docs, ws.ProjectDir, options, format(), &current, &error);
    M_Preview->setPlainText(ok ? QString::fromUtf8(current) : QString());
    showMessage(ok ? QString() : error, !ok);
    btn_Save->setEnabled(ok);
    return ok;
}

bool TFExportPlc::saveTo(const QString &path)
{
    QString error;
    if (!ProjectOutputs::checkOutput(ws.ProjectDir, path, &error) || !OutputFile::write(path, current, &error)) {
        Messages::error(this, error);
        return false;
    }
    lastSaveFolder() = QFileInfo(path).absolutePath();
    showMessage(QStringLiteral("Saved to %1").arg(QDir::toNativeSeparators(path)), false);
    return true;
}

void TFExportPlc::showMessage(const QString &text, bool isError)
{
    LMessage->setText(text);
    LMessage->setStyleSheet(isError ? QStringLiteral("QLabel { color: #b00020; }") : QString());
    // No empty line above the buttons while there is nothing to say.
    LMessage->setVisible(!text.isEmpty());
}

void TFExportPlc::btn_SaveClick()
{
    if (!refresh())
        return;
    const Plc::Format f = format();
    const QString ext = Plc::fileExtension(f);
    // The project's own plc folder, never beside its documents (a project
    // named "pargen" would suggest its own pargen.xml), or where the user
    // last saved.
    QString folder = lastSaveFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = ws.ProjectDir + Workspace::sep() + QStringLiteral("plc");
        QDir().mkpath(folder);
    }
    QFileDialog save(this, QStringLiteral("Export for PLC"), folder);
    save.setObjectName(QStringLiteral("SavePlc"));
    save.setAcceptMode(QFileDialog::AcceptSave);
    save.setFileMode(QFileDialog::AnyFile);
    // The window asks itself, naming the file.
    save.setOption(QFileDialog::DontConfirmOverwrite);
    save.setNameFilter(QStringLiteral("%1;;All files (*)").arg(Plc::formatTitle(f).replace(QStringLiteral("(."), QStringLiteral("(*."))));
    save.setDefaultSuffix(ext);
    save.selectFile(projectName(ws).isEmpty() ? QStringLiteral("plc.") + ext
                                              : Plc::defaultPrefix(projectName(ws)) + QLatin1Char('.') + ext);
    if (save.exec() != QDialog::Accepted || save.selectedFiles().isEmpty())
        return;
    const QString path = QDir::toNativeSeparators(save.selectedFiles().first());
    QString error;
    if (!ProjectOutputs::checkOutput(ws.ProjectDir, path, &error)) {
        Messages::error(this, error);
        return;
    }
    if (QFileInfo::exists(path) &&
        !Messages::question(this, QStringLiteral("\"%1\" already exists. Replace it with the PLC file?").arg(path)))
        return;
    saveTo(path);
}
