#pragma once

#include <QStringList>

namespace corvane {

// What the engines tell of their work, and ask, while they run; the window hands them its bar through this.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // The action's steps, one for each input joined or segment written, each told as it begins.
    virtual void setMaximum(int maximum) = 0;
    virtual void setValue(int value) = 0;
    // The bytes, told after every piece of a copy: `done` of `total`, which counts one more than the bytes copied
    // and is reached only once the last output is named. `total` may change as the inputs are opened.
    virtual void setBytes(qint64 done, qint64 total)
    {
        Q_UNUSED(done);
        Q_UNUSED(total);
    }
    // Asked between the pieces of a copy, which are small enough for this to end the action within a fraction of a
    // second: true ends it as a failure would (FailureCode::Stopped).
    virtual bool stopRequested() { return false; }
    // Asked once, after every refusal the engine makes before it writes and before its first byte, when outputs of
    // the action exist already: `existing` are those, of `outputs` in all. False ends the action with nothing
    // written. Callers that do not ask replace them.
    virtual bool mayReplace(const QStringList &existing, int outputs)
    {
        Q_UNUSED(existing);
        Q_UNUSED(outputs);
        return true;
    }
};

// For callers that show no progress.
class NoProgress final : public ProgressSink {
public:
    void setMaximum(int) override {}
    void setValue(int) override {}
};

} // namespace corvane
