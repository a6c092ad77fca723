#pragma once

#include "files/failure.h"
#include "files/progress.h"
#include "join/joinfiles.h"
#include "join/joinpanel.h"
#include "split/splitpanel.h"

#include <QSemaphore>

#include <atomic>

namespace corvane::test {

// Split Now's engine (or Join Now's, the real one), made to wait on its first run at step `holdAt` until the test lets
// it go on or the action is stopped. By default a fake of three steps, a third of the bytes each, that stops as the
// real engines do.
struct HeldAction {
    SplitPanel::SplitEngine inner = [](const QString &, const QString &, int, ProgressSink &progress) -> Outcome {
        progress.setMaximum(3);
        for (int step = 0; step <= 3; ++step) {
            progress.setValue(step);
            if (progress.stopRequested())
                return Failure{FailureCode::Stopped, QStringLiteral("Stopped after %1 of 3 segments.").arg(step - 1)};
            progress.setBytes(step, 3);
        }
        return {};
    };
    int holdAt = 2;
    qint64 holdAtBytes = -1; // or at the first count of this many bytes
    bool firstFails = false;
    std::atomic<bool> holding = false;
    QSemaphore proceed;
    std::atomic<int> runs = 0;

    SplitPanel::SplitEngine engine()
    {
        return [this](const QString &outputText, const QString &inputPath, int count, ProgressSink &progress) {
            const bool first = ++runs == 1;
            Holding steps(progress, first ? this : nullptr);
            const Outcome outcome = inner(outputText, inputPath, count, steps);
            if (first && firstFails)
                return Outcome(Failure{FailureCode::WriteFailed, QStringLiteral("Cannot write \"x.mp3\": disk full")});
            return outcome;
        };
    }

    JoinPanel::JoinEngine joinEngine()
    {
        return [this](const QStringList &entries, const QString &outputPath, ProgressSink &progress) {
            Holding steps(progress, ++runs == 1 ? this : nullptr);
            return JoinNow(entries, outputPath, steps);
        };
    }

private:
    struct Holding final : ProgressSink {
        Holding(ProgressSink &target, HeldAction *owner)
            : bar(target)
            , held(owner)
        {}
        void setMaximum(int maximum) override { bar.setMaximum(maximum); }
        void setValue(int value) override
        {
            bar.setValue(value);
            if (held && held->holdAtBytes < 0 && value == held->holdAt)
                hold();
        }
        void setBytes(qint64 done, qint64 total) override
        {
            bar.setBytes(done, total);
            if (held && held->holdAtBytes >= 0 && done >= held->holdAtBytes)
                hold();
        }
        void hold()
        {
            held->holding = true;
            while (!held->proceed.tryAcquire(1, 10) && !bar.stopRequested()) {
            }
            held->holding = false;
            held = nullptr;
        }
        bool stopRequested() override { return bar.stopRequested(); }
        ProgressSink &bar;
        HeldAction *held;
    };
};

} // namespace corvane::test
