/*
 * Builds the splitter's group box and turns what the user picks into a status line and a split to
 * run. The input text and the dial's value go through measureInput() to showStatus(), which also
 * refits the label's font. m_reportedInput remembers the input whose failure the caller has
 * already received, so that turning the dial does not report it again. Failures are returned, not
 * shown here, and Split Now likewise returns work for the caller to run.
 */
#include "split/splitpanel.h"

#include "controls/captionfit.h"
#include "controls/captionlabel.h"
#include "controls/commondialog.h"
#include "controls/controlfactory.h"
#include "controls/dial.h"
#include "controls/filewidgets.h"
#include "controls/placement.h"
#include "controls/progressbar.h"
#include "files/fileio.h"
#include "split/segmentstatus.h"
#include "split/splitfile.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace corvane {

SplitPanel::SplitPanel(CommonDialog *dialog, QWidget *parent)
    : QGroupBox(QStringLiteral("Splitter"), parent)
    , m_dialog(dialog)
    , m_engine([](const QString &outputText, const QString &inputPath, int count, ProgressSink &progress) {
        return SplitNow(outputText, inputPath, count, progress);
    })
{
    m_input = placed(makeTextBox(this), "Sinfile", {1335, 315, 3690, 285});
    placed(makeLabel(this, QStringLiteral("File to Split :"), Qt::AlignRight), "Label1_3", {90, 345, 1200, 195})
        ->setBuddy(m_input);
    m_browseInput = placed(makeButton(this, QStringLiteral("Browse"), ButtonPicture::Browse), "BUTsbrowseIN",
                           {5070, 240, 1290, 450});
    QLabel *outputLabel =
        placed(makeLabel(this, QStringLiteral("Finished MP3 :"), Qt::AlignRight), "Label1_4", {135, 765, 1155, 195});
    m_output = placed(makeTextBox(this), "Soutfile", {1335, 735, 3690, 285});
    outputLabel->setBuddy(m_output);
    m_browseOutput = placed(makeButton(this, QStringLiteral("Browse"), ButtonPicture::Browse), "BUTsbrowseOUT",
                            {5070, 675, 1290, 450});
    m_split = placed(makeButton(this, QStringLiteral("Split Now"), ButtonPicture::None), "BUTsplitnow",
                     {5085, 1890, 1290, 450});
    placed(makeLabel(this, QStringLiteral("Progress :"), Qt::AlignRight), "Label1_5", {150, 1995, 1155, 195});
    m_dial = placed(new Dial(this), "SplitSegsDial", {1350, 1080, 810, 810});
    // Both ends matter beyond the dial: widestStatusTexts() reads them back to find the longest
    // status lines.
    m_dial->setRange(2, 100);
    m_dial->setTurnRange(-45, 200);
    m_dial->setValue(2);
    m_dial->setAccessibleName(QStringLiteral("Segments"));
    placed(makeLabel(this, QStringLiteral("Segments :"), Qt::AlignRight), "Label1_6", {135, 1335, 1155, 195});
    m_status = placed(makeLabel(this, QStringLiteral("0 Segments of 0 Bytes"), Qt::AlignLeft), "SegStatus",
                      {2280, 1320, 2730, 225});
    m_progress =
        placed(makeProgressBar(this, QStringLiteral("Splitter Progress")), "ProgressSplitter", {1350, 1980, 3720, 270});

    m_input->setAccessibleDescription(QStringLiteral("Choose the file to split"));
    m_browseInput->setAccessibleDescription(QStringLiteral("Choose the file to split"));
    m_output->setAccessibleDescription(QStringLiteral("Choose the name of the segments"));
    m_browseOutput->setAccessibleDescription(QStringLiteral("Choose the name of the segments"));

    // The text goes in before the signal, because the status update that answers it measures
    // whatever the box holds.
    connect(m_input, &PathBox::fileDropped, this, [this](const QString &path) {
        m_dialog->startNextIn(path);
        m_input->setText(path);
        emit inputDropped();
    });
    // No signal here: the status depends on the input and the dial, not on the output name.
    connect(m_output, &PathBox::fileDropped, this, [this](const QString &path) {
        m_dialog->startNextIn(path);
        m_output->setText(path);
    });
}

Outcome SplitPanel::BUTsbrowseIN_Click()
{
    const auto chosen = m_dialog->chooseMp3(CommonDialog::Kind::Open, QStringLiteral("Choose MP3 to Split"));
    // Without a choice, the box, the status and m_reportedInput stay as they were.
    if (!chosen)
        return {};
    m_input->setText(*chosen);
    // Not the dial's handler: choosing the same unmeasurable file again must report it again.
    return UpdateSegStatus();
}

Outcome SplitPanel::BUTsbrowseOUT_Click()
{
    if (const auto chosen = m_dialog->chooseMp3(CommonDialog::Kind::Save, QStringLiteral("Choose Name for Split MP3s")))
        m_output->setText(*chosen);
    return {};
}

QString SplitPanel::inputPath() const
{
    return m_input->text();
}

int SplitPanel::segmentCount() const
{
    return m_dial->value();
}

QString SplitPanel::firstSegmentPath() const
{
    return SegmentName(SplitBaseName(m_output->text()), 1, m_dial->value());
}

std::function<Outcome(ProgressSink &)> SplitPanel::BUTsplitnow_Click()
{
    // Everything is captured by value, `this` not at all, so edits to the boxes, turns of the dial
    // or a new engine after the click do not reach a split already handed out.
    return [engine = m_engine, outputText = m_output->text(), inputPath = m_input->text(),
            count = m_dial->value()](ProgressSink &progress) { return engine(outputText, inputPath, count, progress); };
}

QStringList SplitPanel::widestStatusTexts() const
{
    constexpr qint64 kLargest = 2147483647;
    // The current text is in the list so that a line for a file above kLargest is fitted as well.
    return {m_status->text(), SegmentStatusText(kLargest, m_dial->minimum()),
            SegmentStatusText(kLargest, m_dial->maximum()), chooseFileText()};
}

QString SplitPanel::chooseFileText()
{
    return QStringLiteral("Choose a file to split");
}

Outcome SplitPanel::SplitSegsDial_Change()
{
    // An empty optional equals no text, not even an empty one, so an empty box is still measured
    // at the first turn. Once a text is recorded here, turns no longer look at the file, even if
    // it has appeared since.
    if (m_reportedInput == m_input->text()) {
        showStatus(chooseFileText());
        return {};
    }
    const Outcome failure = measureInput();
    // A message in the middle of a drag would take the mouse from the dial: it waits for the release.
    if (failure && m_dial->isSliderDown())
        return {};
    // Only a failure that is really returned is recorded. One held back during a drag is not, so
    // the call at the release measures again and reports it.
    if (failure)
        m_reportedInput = m_input->text();
    return failure;
}

Outcome SplitPanel::UpdateSegStatus()
{
    // Without this, a file that failed once and can be measured now would still show "Choose a
    // file to split" at the next turn.
    m_reportedInput.reset();
    const Outcome failure = measureInput();
    if (failure)
        m_reportedInput = m_input->text();
    return failure;
}

// Reads the length afresh at each call, so a file that has grown shows its new size at the next
// turn. On failure the status keeps its old text.
Outcome SplitPanel::measureInput()
{
    const Expected<qint64> length = fileLength(m_input->text());
    if (!length)
        return length.failure();
    showStatus(SegmentStatusText(length.value(), m_dial->value()));
    return {};
}

void SplitPanel::showStatus(const QString &text)
{
    // Must come before the fitting below, since widestStatusTexts() reads the new text back from
    // the label.
    m_status->setText(text);
    // A screen reader hears the line as the dial's description, for every turn.
    m_dial->setAccessibleDescription(text);
    // The font was fitted to inputs of up to 2 GiB. A larger one may need a smaller size; fitting afresh for each
    // text gives it back to the next smaller input.
    useWindowFont(m_status);
    // Fitting to the widest texts, not to this one alone, keeps the letters from changing size as
    // the dial turns.
    fitFont(m_status, widestStatusTexts());
}

} // namespace corvane
