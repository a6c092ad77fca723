#pragma once

#include <QFile>

namespace corvane {

// A QFile opened on a descriptor that the file layer opened itself. QFile forgets the name then; messages still need
// the path as the user gave it.
class OpenedFile final : public QFile {
public:
    void setShownName(const QString &path) { m_shownName = path; }
    QString fileName() const override { return m_shownName; }

#ifdef Q_OS_WIN
protected:
    // On the handle itself, so that a failure keeps the system's own reason rather than a C runtime's guess at it.
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;
#endif

private:
    QString m_shownName;
};

} // namespace corvane
