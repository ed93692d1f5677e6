/*
 * Offers the two example movies as a fixed table and builds one by its id. The lookup does not
 * read the table, so a new row also needs a branch there.
 */
#include "qz/examples/examples.h"

#include <array>

namespace qz::examples {
namespace {

constexpr std::array<Example, 2> kExamples{{
    {"willkommen", "Willkommen (Pfeiltasten & Bälle)", "Willkommen.qzd", build_welcome_example},
    {"wurst", "Wurst-Golf (Spiel)", "Wurst-Golf.qzd", build_golf_example},
}};

}  // namespace

std::span<const Example> example_table() { return kExamples; }

Document build_example(std::string_view id) {
    return id == "wurst" ? build_golf_example() : build_welcome_example();
}

}  // namespace qz::examples
