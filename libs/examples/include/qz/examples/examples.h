#pragma once
// The two example projects the editor carries, built in code rather than loaded: the welcome movie (a
// figure steered with the arrow keys, balls made by clicks, a tweened flying ball) and the golf game
// "WURST-GOLF". Every build gives the same document: ids follow from the order of creation, and the
// sounds are synthesised deterministically.

#include <qz/core/model.h>

#include <span>
#include <string_view>

namespace qz::examples {

// One row of the example table. Title and file name are German; the editor passes both through its
// translation lookup. The document texts stay German in every language.
struct Example {
    std::string_view id;
    std::string_view title;
    std::string_view file_name;
    Document (*build)();
};

// "willkommen" and "wurst", in menu order.
std::span<const Example> example_table();

// The golf game for "wurst", the welcome movie for every other id.
Document build_example(std::string_view id);

Document build_welcome_example();
Document build_golf_example();

// The keyframe scripts of the two examples.
std::string_view welcome_script();
std::string_view golf_script();

}  // namespace qz::examples
