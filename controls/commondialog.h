#pragma once

#include <QObject>
#include <QString>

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
    QString dialogTitle() const { return m_title; }

    // Modal; true when the user confirmed a name, which fileName() then holds. A cancel leaves fileName() as it was.
    bool showOpen() { return show(Kind::Open); }
    bool showSave() { return show(Kind::Save); }

    // The program's way of asking for one MP3 file: std::nullopt when the user cancelled. The path comes with the
    // system's separators, as the user sees paths elsewhere.
    std::optional<QString> chooseMp3(Kind kind, const QString &title);

    // The next dialog opens in the folder of `path`; nothing of it is kept beyond this run.
    void startNextIn(const QString &path);
    QString startFolder() const { return m_folder; }

    // For tests: answer the next dialog without showing it, with a file name or, given std::nullopt, a cancel.
    void setNextAnswer(const std::optional<QString> &answer);
    // For tests: show Qt's own dialog rather than the platform's.
    void setUseNativeDialog(bool useNative) { m_useNative = useNative; }

    // The kind of the last dialog shown (or answered), for tests.
    Kind lastKind() const { return m_lastKind; }

private:
    bool show(Kind kind);

    QString m_filter;
    QString m_fileName;
    QString m_title;
    QString m_folder; // empty: the platform's choice
    Kind m_lastKind = Kind::Open;
    bool m_useNative = true;
    bool m_hasNextAnswer = false;
    std::optional<QString> m_nextAnswer;
};

} // namespace corvane
