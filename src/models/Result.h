#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

// What kind of failure it was, where a caller acts on the difference (never read from the words).
enum class FailureKind {
    other,
    // Memory could not be had: nothing is wrong with the input, and a later try may succeed.
    outOfMemory,
};

// A failure with a description a user can read ("Open failed: " + description).
struct Failure {
    QString description;
    FailureKind kind = FailureKind::other;

    friend bool operator==(const Failure&, const Failure&) = default;
};

// A value or a Failure.
template <typename T>
class Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Failure failure) : v_(std::move(failure)) {}

    bool ok() const { return std::holds_alternative<T>(v_); }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<T>(v_); }
    T& value() & { return std::get<T>(v_); }
    T&& value() && { return std::get<T>(std::move(v_)); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    const Failure& failure() const { return std::get<Failure>(v_); }
    const QString& error() const { return failure().description; }

    std::optional<T> toOptional() const& { return ok() ? std::optional<T>(value()) : std::nullopt; }

private:
    std::variant<T, Failure> v_;
};

// Success without a value.
struct Done {
    friend bool operator==(const Done&, const Done&) = default;
};
using Status = Result<Done>;
