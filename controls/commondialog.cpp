/*
 * Asks for MP3 paths through a QFileDialog, or takes an answer set beforehand in its place. Both
 * choosers reset filter, name and title first, then read the chosen names back from members that
 * the next prompt overwrites. A confirmed choice also decides the folder where the next dialog
 * opens.
 */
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

void CommonDialog::prepare(const QString &title)
{
    setFilter(QStringLiteral("MP3 Track (*.mp3)"));
    setFileName(QStringLiteral("*.mp3"));
    setDialogTitle(title);
}

std::optional<QString> CommonDialog::chooseMp3(Kind kind, const QString &title)
{
    prepare(title);
    const bool confirmed = kind == Kind::Open ? showOpen() : showSave();
    if (!confirmed)
        return std::nullopt;
    startNextIn(fileName());
    return QDir::toNativeSeparators(fileName());
}

std::optional<QStringList> CommonDialog::chooseMp3Files(const QString &title)
{
    prepare(title);
    if (!showOpenSeveral())
        return std::nullopt;
    // The list cannot be empty here: an empty preset answer counts as a cancel, and the dialog's
    // result is checked before it is taken.
    startNextIn(fileNames().constLast());
    QStringList chosen;
    for (const QString &name : fileNames())
        chosen.append(QDir::toNativeSeparators(name));
    return chosen;
}

void CommonDialog::startNextIn(const QString &path)
{
    // Drops the file name: "/music/a.mp3" leaves "/music".
    m_folder = QFileInfo(path).absolutePath();
}

void CommonDialog::setNextAnswer(const std::optional<QString> &answer)
{
    // A flag of its own, because an absent answer is also an answer: it plays a cancel.
    m_hasNextAnswer = true;
    m_nextAnswer = answer ? std::optional<QStringList>(QStringList{*answer}) : std::nullopt;
}

void CommonDialog::setNextAnswer(const QStringList &answers)
{
    m_hasNextAnswer = true;
    m_nextAnswer = answers.isEmpty() ? std::nullopt : std::optional<QStringList>(answers);
}

bool CommonDialog::show(Kind kind, Selection selection)
{
    m_lastKind = kind;
    const auto take = [this, selection](const QStringList &names) {
        // For a single choice, a preset of "a.mp3" and "b.mp3" is cut to "a.mp3".
        m_fileNames = selection == Selection::Several ? names : names.mid(0, 1);
        m_fileName = m_fileNames.constFirst();
    };
    if (m_hasNextAnswer) {
        // Each preset answer serves one prompt; the next opens a real dialog.
        m_hasNextAnswer = false;
        if (m_nextAnswer)
            take(*m_nextAnswer);
        return m_nextAnswer.has_value();
    }

    const FocusReturn focusReturn(qobject_cast<QWidget *>(parent()));
    // exec() runs an event loop in which the parent, and the dialog with it, may be destroyed. The
    // pointer then turns null, which is tested before the selection is read, and deleting null
    // does nothing.
    QPointer<QFileDialog> dialog = new QFileDialog(qobject_cast<QWidget *>(parent()), m_title);
    dialog->setNameFilter(m_filter);
    // Choosing one file, the open dialog takes names that do not exist yet, and the save dialog does not ask before
    // naming an existing file; choosing several, only files that exist.
    dialog->setFileMode(selection == Selection::Several ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
    dialog->setAcceptMode(kind == Kind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog->setOption(QFileDialog::DontUseNativeDialog, !m_useNative);
    if (!m_folder.isEmpty())
        dialog->setDirectory(m_folder);
    dialog->selectFile(m_fileName);

    const bool confirmed = dialog->exec() == QDialog::Accepted && dialog && !dialog->selectedFiles().isEmpty();
    if (confirmed)
        take(dialog->selectedFiles());
    delete dialog;
    return confirmed;
}

} // namespace corvane
