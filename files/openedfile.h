#pragma once

#include <QFile>

namespace corvane {

// A QFile opened on a descriptor that the file layer opened itself. QFile forgets the name then; messages still need
// the path as the user gave it.
class OpenedFile final : public QFile {
public:
    void setShownName(const QString &path) { m_shownName = path; }
    QString fileName() const override { return m_shownName; }

private:
    QString m_shownName;
};

} // namespace corvane
