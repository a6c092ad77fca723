#pragma once

#include "files/failure.h"
#include "files/fileidentity.h"

#include "files/openedfile.h"
#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

namespace corvane {

#ifndef Q_OS_WIN
struct Folder;       // an open folder that outputs are created in
struct FileMetadata; // who may use a file
#endif
namespace native {
struct OldFile; // the file an output replaces, as the system holds it
}

// The file the system resolves an output's path to, found once before anything is written. The output is then
// written there, and only there, whatever happens to the path's links in between.
struct ResolvedOutput {
    QString path; // as the user gave it, for messages
    FileIdentity identity;
    bool exists = false; // an existing regular file, to be replaced
#ifdef Q_OS_WIN
    QString fullPath;        // the one spelling that every call on the output takes
    unsigned attributes = 0; // the hidden and system attributes of the file it replaces
#else
    std::shared_ptr<const Folder> folder;
    QByteArray name; // one name inside folder
#endif
};

// Resolves outputs as the system would: links followed one by one, each ".." taken after the link before it, never
// by cleaning the text. Refuses what cannot be resolved, and anything that exists and is not a regular file.
class OutputResolver {
public:
    OutputResolver();
    ~OutputResolver();
    OutputResolver(const OutputResolver &) = delete;
    OutputResolver &operator=(const OutputResolver &) = delete;

    Expected<ResolvedOutput> resolve(const QString &path);

private:
#ifndef Q_OS_WIN
    QHash<QByteArray, std::shared_ptr<const Folder>> m_folders; // the outputs of one action share their folders
#endif
};

// Writes one output to a temporary file that takes the output's name only on commit(), once its bytes are on the
// disk. Until then, and after any failure, the file that had the name keeps it untouched, and no temporary file is
// left behind.
class OutputFile {
public:
    OutputFile();
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    [[nodiscard]] Outcome open(const ResolvedOutput &target);
    QFileDevice &device();

    // Lets the disk start on the bytes written so far, so that a sync() made later waits less.
    void startWriteback();
    // Waits until the bytes are on the disk. commit() does it too, where it was not done before.
    [[nodiscard]] Outcome sync();
    // Gives the file the output's name.
    [[nodiscard]] Outcome commit();
#ifndef Q_OS_WIN
    // Whether `file` is the one being written, which has no name of its own yet.
    bool isWriting(const FileIdentity &file) const;
#endif

private:
    void discard(Failure *reported = nullptr);
    Failure fail(Failure failure);
    Failure saveFailure(int error);
    Failure nameTaken();
    [[nodiscard]] Outcome openOldFile();
    [[nodiscard]] Outcome takeOverMetadata();

    ResolvedOutput m_target;
    OpenedFile m_file;
    int m_descriptor = -1;
    QByteArray m_temporaryName; // empty while the file has no name at all
    int m_listedName = -1;      // its entry in the names that a signal which ends the program removes
    bool m_synced = false;
    std::unique_ptr<native::OldFile> m_oldFile; // the file it replaces, whose metadata it takes again at the rename
};

} // namespace corvane
