#pragma once

#include <QStringList>

namespace corvane {

// What the engines tell of their work, and ask, while they run; the window hands them its bar through this.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void setMaximum(int maximum) = 0;
    virtual void setValue(int value) = 0;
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
