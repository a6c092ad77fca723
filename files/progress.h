#pragma once

namespace corvane {

// What the engines need of a progress bar; the window hands them its bar through this.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void setMaximum(int maximum) = 0;
    virtual void setValue(int value) = 0;
};

// For callers that show no progress.
class NoProgress final : public ProgressSink {
public:
    void setMaximum(int) override {}
    void setValue(int) override {}
};

} // namespace corvane
