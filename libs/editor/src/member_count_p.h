#pragma once
// The number of members of an aggregate record, counted by the compiler: the largest N for which the
// record can be brace-initialised from N values. A check on it fails the build when a record gains a
// member, where a check on `sizeof` stays silent as long as the new member fits into padding.

#include <cstddef>
#include <utility>

namespace qz::editor::detail {

// Converts to any member type; only ever named in unevaluated checks.
struct AnyMember {
    template <class T> operator T() const;
};

template <class Record, std::size_t... I> constexpr bool initialisable_from(std::index_sequence<I...>) {
    return requires { Record{(void(I), AnyMember{})...}; };
}

template <class Record, std::size_t N = 0> constexpr std::size_t member_count() {
    if constexpr (initialisable_from<Record>(std::make_index_sequence<N + 1>{}))
        return member_count<Record, N + 1>();
    else
        return N;
}

}  // namespace qz::editor::detail
