#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace corvane {

// The program's one file dialog. A caller sets the filter, the initial file name and the title, shows it as an open
// or a save dialog, and reads the chosen name back. It keeps its settings between uses, and opens in the folder of
// the last file chosen in it or dropped on the window in this run.
class CommonDialog : public QObject {
    Q_OBJECT

public:
    enum class Kind { Open, Save };

    explicit CommonDialog(QWidget *parent);

    void setFilter(const QString &filter) { m_filter = filter; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }
    void setDialogTitle(const QString &title) { m_title = title; }
    QString filter() const { return m_filter; }
    QString fileName() const { return m_fileName; }
    // Every name chosen in the last dialog confirmed; fileName() is the first.
    QStringList fileNames() const { return m_fileNames; }
    QString dialogTitle() const { return m_title; }

    // Modal; true when the user confirmed a name, which fileName() then holds. A cancel leaves fileName() as it was.
    bool showOpen() { return show(Kind::Open); }
    bool showSave() { return show(Kind::Save); }
    // An open dialog in which the user may choose several existing files (Ctrl and Shift with a click, or several
    // quoted names typed in Qt's own dialog); fileNames() then holds them, in the dialog's order.
    bool showOpenSeveral() { return show(Kind::Open, Selection::Several); }

    // The program's way of asking for one MP3 file: std::nullopt when the user cancelled. The path comes with the
    // system's separators, as the user sees paths elsewhere.
    std::optional<QString> chooseMp3(Kind kind, const QString &title);
    // The same for one or more existing MP3 files to open, in the order the dialog gives them.
    std::optional<QStringList> chooseMp3Files(const QString &title);

    // The next dialog opens in the folder of `path`; nothing of it is kept beyond this run.
    void startNextIn(const QString &path);
    QString startFolder() const { return m_folder; }

    // For tests: answer the next dialog without showing it, with a file name or, given std::nullopt, a cancel.
    void setNextAnswer(const std::optional<QString> &answer);
    // For tests: answer the next dialog with these names, as a dialog that takes several hands them over; none is a
    // cancel.
    void setNextAnswer(const QStringList &answers);
    // For tests: show Qt's own dialog rather than the platform's.
    void setUseNativeDialog(bool useNative) { m_useNative = useNative; }

    // The kind of the last dialog shown (or answered), for tests.
    Kind lastKind() const { return m_lastKind; }

private:
    enum class Selection { One, Several };
    bool show(Kind kind, Selection selection = Selection::One);
    void prepare(const QString &title);

    QString m_filter;
    QString m_fileName;
    QString m_title;
    QString m_folder; // empty: the platform's choice
    Kind m_lastKind = Kind::Open;
    bool m_useNative = true;
    bool m_hasNextAnswer = false;
    QStringList m_fileNames;
    std::optional<QStringList> m_nextAnswer;
};

} // namespace corvane
