#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace corvane {

// The number a user sees beside the description. The values are fixed so that a report can be matched to its cause.
enum class FailureCode : int {
    FileNotFound = 1,
    IsADirectory = 2,
    CannotOpen = 3,
    ReadFailed = 4,
    WriteFailed = 5,
    SaveFailed = 6,
    OutputIsInput = 7,
    TooManyEntries = 8,
    BadSegmentCount = 9,
    NotARegularFile = 10,
    NameNotUtf8 = 11,
    OutputsCollide = 12,
    InputChanged = 13,
    OutOfMemory = 14,
    NothingToJoin = 15,
    ReplaceDeclined = 16, // the user chose to keep the files that exist: nothing to report
    Stopped = 17,         // the user stopped the action; the description says what was kept
    CannotStart = 18,
    Unexpected = 99,
};

struct Failure {
    FailureCode code;
    QString description; // names the file and the system's reason

    int number() const { return static_cast<int>(code); }
};

// What an action that produces nothing but files gives back: empty when it succeeded.
using Outcome = std::optional<Failure>;

template <typename T> class [[nodiscard]] Expected {
public:
    Expected(T value)
        : m_content(std::move(value))
    {}
    Expected(Failure failure)
        : m_content(std::move(failure))
    {}

    bool ok() const { return std::holds_alternative<T>(m_content); }
    explicit operator bool() const { return ok(); }
    const T &value() const { return std::get<T>(m_content); }
    const Failure &failure() const { return std::get<Failure>(m_content); }

private:
    std::variant<T, Failure> m_content;
};

} // namespace corvane
