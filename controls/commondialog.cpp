#include "controls/commondialog.h"

#include "controls/focusreturn.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace corvane {

CommonDialog::CommonDialog(QWidget *parent)
    : QObject(parent)
{}

std::optional<QString> CommonDialog::chooseMp3(Kind kind, const QString &title)
{
    setFilter(QStringLiteral("MP3 Track (*.mp3)"));
    setFileName(QStringLiteral("*.mp3"));
    setDialogTitle(title);
    const bool confirmed = kind == Kind::Open ? showOpen() : showSave();
    if (!confirmed)
        return std::nullopt;
    startNextIn(fileName());
    return QDir::toNativeSeparators(fileName());
}

void CommonDialog::startNextIn(const QString &path)
{
    m_folder = QFileInfo(path).absolutePath();
}

void CommonDialog::setNextAnswer(const std::optional<QString> &answer)
{
    m_hasNextAnswer = true;
    m_nextAnswer = answer;
}

bool CommonDialog::show(Kind kind)
{
    m_lastKind = kind;
    if (m_hasNextAnswer) {
        m_hasNextAnswer = false;
        if (m_nextAnswer)
            m_fileName = *m_nextAnswer;
        return m_nextAnswer.has_value();
    }

    const FocusReturn focusReturn(qobject_cast<QWidget *>(parent()));
    QPointer<QFileDialog> dialog = new QFileDialog(qobject_cast<QWidget *>(parent()), m_title);
    dialog->setNameFilter(m_filter);
    // One file at a time; the open dialog takes names that do not exist yet, and the save dialog does not ask
    // before naming an existing file.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(kind == Kind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog->setOption(QFileDialog::DontUseNativeDialog, !m_useNative);
    if (!m_folder.isEmpty())
        dialog->setDirectory(m_folder);
    dialog->selectFile(m_fileName);

    const bool confirmed = dialog->exec() == QDialog::Accepted && dialog && !dialog->selectedFiles().isEmpty();
    if (confirmed)
        m_fileName = dialog->selectedFiles().constFirst();
    delete dialog;
    return confirmed;
}

} // namespace corvane
