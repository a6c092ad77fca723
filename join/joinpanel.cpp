/*
 * Builds the joiner's controls at fixed positions and turns what the user adds, drops or picks
 * into an ordered list of files to join. Names from the add dialog are sorted, those given to
 * addFiles() keep their order with folders expanded, and both go through append(), which may swap
 * a single segment for its whole set. The list widget itself holds the entries, so there is no
 * second copy to keep in step. BUTjoinNow_Click() copies them out and returns the join as a
 * callable without running it.
 */
#include "join/joinpanel.h"

#include "controls/captionlabel.h"
#include "controls/commondialog.h"
#include "controls/controlfactory.h"
#include "controls/filewidgets.h"
#include "controls/nameorder.h"
#include "controls/placement.h"
#include "controls/progressbar.h"
#include "controls/questionbox.h"
#include "join/joinfiles.h"
#include "join/listnotices.h"
#include "split/segmentset.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace corvane {

JoinPanel::JoinPanel(CommonDialog *dialog, QWidget *parent)
    : QGroupBox(QStringLiteral("Joiner"), parent)
    , m_dialog(dialog)
    , m_engine([](const QStringList &entries, const QString &outputPath, ProgressSink &progress) {
        // The lambda leaves the copy method to JoinNow()'s default argument, which the
        // three-parameter JoinEngine type cannot carry.
        return JoinNow(entries, outputPath, progress);
    })
{
    m_add = placed(makeButton(this, QStringLiteral("Add MP3"), ButtonPicture::Add), "BUTjADD", {5025, 210, 1290, 450});
    QLabel *outputLabel =
        placed(makeLabel(this, QStringLiteral("Finished MP3 :"), Qt::AlignRight), "Label1_1", {120, 2580, 1155, 195});
    m_output = placed(makeTextBox(this), "Joutfile", {1320, 2550, 3690, 285});
    outputLabel->setBuddy(m_output);
    m_browseOutput = placed(makeButton(this, QStringLiteral("Browse"), ButtonPicture::Browse), "BUTjbrowseOut",
                            {5055, 2490, 1290, 450});
    // Both panels have a "Finished MP3 :" box and a "Browse" beside it; the description tells them apart.
    m_output->setAccessibleDescription(QStringLiteral("Choose the joined file"));
    m_browseOutput->setAccessibleDescription(QStringLiteral("Choose the joined file"));
    m_join = placed(makeButton(this, QStringLiteral("Join Now"), ButtonPicture::None), "BUTjoinNow",
                    {5055, 2925, 1290, 450});
    placed(makeLabel(this, QStringLiteral("Progress :"), Qt::AlignRight), "Label1_2", {120, 3030, 1155, 195});
    m_list = placed(makeFileList(this), "ListJoin", {75, 420, 4935, 2010});
    m_list->setAccessibleName(QStringLiteral("List of MP3's"));
    placed(makeHeading(this, QStringLiteral("List of MP3's")), "Label1_0", {90, 210, 4905, 195});
    m_delete =
        placed(makeButton(this, QStringLiteral("Del. MP3"), ButtonPicture::Delete), "BUTjDEL", {5040, 645, 1290, 450});
    m_progress =
        placed(makeProgressBar(this, QStringLiteral("Joiner Progress")), "ProgressJoiner", {1320, 3015, 3720, 270});

    connect(m_list, &FileList::filesDropped, this, &JoinPanel::filesDropped);
    // Going through the button keeps one path for deleting, and a disabled button ignores the key
    // too.
    connect(m_list, &FileList::deletePressed, m_delete, &QPushButton::click);
    connect(m_output, &PathBox::fileDropped, this, [this](const QString &path) {
        m_dialog->startNextIn(path);
        m_output->setText(path);
    });
}

Outcome JoinPanel::addFiles(const QStringList &paths)
{
    QStringList files;
    QStringList withoutMp3;
    for (const QString &path : paths) {
        // isDir() is false for a path that does not exist, so such a path goes on as a file.
        if (!QFileInfo(path).isDir()) {
            files.append(path);
            continue;
        }
        const QStringList inside = mp3FilesIn(path);
        if (inside.isEmpty())
            withoutMp3.append(path);
        files.append(inside);
    }
    if (!withoutMp3.isEmpty())
        QuestionBox::ask(this, noMp3FilesNotice(withoutMp3));
    // A folder holding a single MP3 arrives here as one file, so it can still raise the segment
    // question.
    append(files);
    return {};
}

void JoinPanel::append(const QStringList &files)
{
    // constLast() below needs at least one entry.
    if (files.isEmpty())
        return;
    QStringList entries = files;
    // Only a file added alone is looked up; two segments picked together go in as they are,
    // without a question.
    if (files.size() == 1) {
        if (const std::optional<SegmentSet> set = segmentSetOf(files.constFirst())) {
            if (!set->missing.isEmpty()) {
                QuestionBox::ask(this, missingSegmentsNotice(*set, files.constFirst()));
            } else if (QuestionBox::ask(this, addAllSegmentsQuestion(*set)) == 0) {
                // The set's paths include the chosen file at its own place, so it is not added
                // twice.
                entries = set->paths;
                // A name already in the box is kept.
                if (m_output->text().isEmpty())
                    m_output->setText(set->joinedPath());
            }
        }
    }
    for (const QString &entry : entries)
        m_list->appendEntry(entry);
    m_dialog->startNextIn(entries.constLast());
}

Outcome JoinPanel::BUTjADD_Click()
{
    if (std::optional<QStringList> chosen =
            m_dialog->chooseMp3Files(QStringLiteral("Select Track you want to join up"))) {
        // Dialogs hand the names over in the order they were clicked, or in their own.
        sortByName(*chosen);
        append(*chosen);
    }
    return {};
}

Outcome JoinPanel::BUTjDEL_Click()
{
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return {};
    // takeItem() hands the item over to the caller, so it must be deleted here.
    delete m_list->takeItem(selected.constFirst().row());
    // With nothing selected, a second press returns early above instead of removing a neighbouring
    // entry.
    m_list->clearSelection();
    return {};
}

Outcome JoinPanel::BUTjbrowseOut_Click()
{
    if (const auto chosen =
            m_dialog->chooseMp3(CommonDialog::Kind::Save, QStringLiteral("Choose FIlename of Complete MP3 File")))
        m_output->setText(*chosen);
    return {};
}

int JoinPanel::entryCount() const
{
    return m_list->count();
}

QString JoinPanel::outputPath() const
{
    return m_output->text();
}

std::function<Outcome(ProgressSink &)> JoinPanel::BUTjoinNow_Click()
{
    QStringList entries;
    entries.reserve(m_list->count());
    for (int row = 0; row < m_list->count(); ++row)
        entries.append(m_list->item(row)->text());
    // The lambda owns copies of the engine, the entries and the path and does not capture the
    // panel, so later edits to the controls cannot reach a running join. An empty list is passed
    // on as it is; JoinNow() refuses it.
    return [engine = m_engine, entries = std::move(entries), outputPath = m_output->text()](ProgressSink &progress) {
        return engine(entries, outputPath, progress);
    };
}

} // namespace corvane
