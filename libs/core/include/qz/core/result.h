#pragma once
// The result type of every fallible operation: a value or an `Error`.
// It mirrors the subset of std::expected that the project uses, so that the same code also
// builds with toolchains whose standard library lacks <expected> (clang 14 for the fuzzers).

#include <cassert>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace qz {

// A readable failure: the user-facing message and, for some failures, the text of what caused it.
struct Error {
    std::string message;
    std::string cause;  // empty when there is none

    Error() = default;
    explicit Error(std::string msg, std::string why = {}) : message(std::move(msg)), cause(std::move(why)) {}

    // "message: cause", or the message alone.
    std::string to_string() const { return cause.empty() ? message : message + ": " + cause; }
    bool operator==(const Error&) const = default;
};

template <class E> struct Unexpected {
    E value;
};

template <class E> Unexpected<std::decay_t<E>> unexpected(E&& e) { return {std::forward<E>(e)}; }

template <class T, class E = Error> class Expected {
public:
    using value_type = T;
    using error_type = E;

    Expected() requires std::is_default_constructible_v<T> : v_(std::in_place_index<0>) {}
    Expected(const T& v) : v_(std::in_place_index<0>, v) {}
    Expected(T&& v) : v_(std::in_place_index<0>, std::move(v)) {}
    template <class U>
        requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::decay_t<U>, Expected> &&
                 !std::is_same_v<std::decay_t<U>, T>)
    Expected(U&& v) : v_(std::in_place_index<0>, std::forward<U>(v)) {}
    template <class G> Expected(Unexpected<G> u) : v_(std::in_place_index<1>, std::move(u.value)) {}

    bool has_value() const { return v_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { assert(has_value()); return std::get<0>(v_); }
    const T& value() const& { assert(has_value()); return std::get<0>(v_); }
    T&& value() && { assert(has_value()); return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() & { assert(!has_value()); return std::get<1>(v_); }
    const E& error() const& { assert(!has_value()); return std::get<1>(v_); }
    E&& error() && { assert(!has_value()); return std::get<1>(std::move(v_)); }

    template <class U> T value_or(U&& fallback) const& {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

private:
    std::variant<T, E> v_;
};

template <class E> class Expected<void, E> {
public:
    using value_type = void;
    using error_type = E;

    Expected() = default;
    template <class G> Expected(Unexpected<G> u) : e_(std::move(u.value)) {}

    bool has_value() const { return !e_.has_value(); }
    explicit operator bool() const { return has_value(); }
    void value() const { assert(has_value()); }
    E& error() & { return *e_; }
    const E& error() const& { return *e_; }

private:
    std::optional<E> e_;
};

template <class T> using Result = Expected<T, Error>;

// Shorthand for returning a failure: `return fail("Datei fehlt");`
inline Unexpected<Error> fail(std::string message, std::string cause = {}) {
    return {Error(std::move(message), std::move(cause))};
}

}  // namespace qz
