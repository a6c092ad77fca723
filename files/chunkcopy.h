#pragma once

#include "files/failure.h"
#include "files/inputfile.h"
#include "files/progress.h"

#include <QFile>

#include <limits>
#include <memory>

namespace corvane {

// Files move in chunks of this size. The size matters only where a copy stops early: a split segment takes whole
// chunks, so its cut points are multiples of it. Inside a copy, bytes may move in blocks of any size.
inline constexpr qint64 kChunkSize = 1024;

enum class CopyMethod {
    Portable, // read and write through Qt on a fixed buffer; works everywhere
    Kernel,   // let the kernel move the bytes (Linux); falls back to Portable's way where it is not supported
};

CopyMethod defaultCopyMethod();

// Copies from the current position of one open file to the current position of another, through one buffer of
// fixed size that it keeps for all the copies it makes.
class ChunkCopier {
public:
    static constexpr qint64 kUnlimited = std::numeric_limits<qint64>::max();

    explicit ChunkCopier(CopyMethod method = defaultCopyMethod());

    // Takes the buffer now, so that a lack of memory shows before any output is touched. False when there is none.
    [[nodiscard]] bool reserve();

    // From here on, tells `progress` of the bytes as they move, of `bytes` to copy in all, and stops between pieces
    // when it asks. Called again, it corrects the total and keeps the count.
    void reportTo(ProgressSink &progress, qint64 bytes);
    // What was copied is named: the count is full.
    void reportNamed();

    // Moves up to `limit` bytes, fewer when the input ends first, and gives the count moved. Both files are opened
    // unbuffered, and one copier is the only thing that moves their positions.
    [[nodiscard]] Expected<qint64> copy(QFile &input, QFileDevice &output, qint64 limit = kUnlimited);

    // Moves exactly `count` bytes of an input: one that ends before has changed since it was opened.
    [[nodiscard]] Outcome copyExactly(InputFile &input, QFileDevice &output, qint64 count);

private:
    Expected<qint64> copyPortable(QFile &input, QFileDevice &output, qint64 limit);
#ifdef Q_OS_LINUX
    Expected<qint64> copyKernel(QFile &input, QFileDevice &output, qint64 limit);
    Expected<qint64> copyDescriptors(QFile &input, QFileDevice &output, qint64 limit);
#endif
    char *buffer();
    // Counts a piece moved and reports it; a failure when the action is to stop.
    Outcome countPiece(qint64 bytes);

    CopyMethod m_method;
    std::unique_ptr<char[]> m_buffer;
    ProgressSink *m_progress = nullptr;
    qint64 m_total = 0;
    qint64 m_copied = 0;
};

// Checks that an input read to the length it had when it was opened ends there: a byte more means it grew.
[[nodiscard]] Outcome checkInputEnds(InputFile &input);

} // namespace corvane
