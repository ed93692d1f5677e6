// The welcome movie: a figure steered with the arrow keys, balls made by mouse clicks from the library, and
// a ball that flies across the stage and back on a tweened symbol timeline.

#include "example_parts_p.h"

#include "qz/examples/examples.h"
#include "qz/examples/sounds.h"

#include <qz/core/shape.h>

#include <cassert>

namespace qz::examples {

namespace detail {
// Declared `extern` because a namespace-scope const would otherwise be local to this translation
// unit and need an initialiser here.
extern const std::string_view kWelcomeScript;
}

namespace {

// One keyframe of the flying ball: the same instance element at another place and size.
Keyframe flight_key(const Element& ball, std::uint32_t start, std::uint32_t duration, double x, double y,
                    double scale, std::optional<TweenSpec> tween) {
    Keyframe k;
    k.start = start;
    k.duration = duration;
    // The copy keeps the id and name, so all keyframes made from one ball hold the same element
    // and no new id is drawn.
    Element e = ball;
    e.transform.x = x;
    e.transform.y = y;
    // One factor for both axes keeps the ball round.
    e.transform.scale_x = e.transform.scale_y = scale;
    k.elements.push_back(std::move(e));
    k.tween = tween;
    return k;
}

}  // namespace

std::string_view welcome_script() { return detail::kWelcomeScript; }

// The order of the statements fixes the ids, from 2 for the ball's shape to 27 for the sound.
// Library symbols come before the layers that place them because an instance needs the symbol's
// id.
Document build_welcome_example() {
    using namespace detail;
    Document doc = example_document(rgb(0x12182B));
    const Rgba white = rgb(0xFFFFFF), pupil = rgb(0x101010);

    std::uint64_t ball = add_example_symbol(
        doc, "Ball", "Ball",
        {shape_element(doc, circle_path(0, 0, 30), radial({-10, -10}, 34, rgb(0xFFE08A), rgb(0xF06A1A)),
                       stroke(rgb(0x6B2A05), 2))});

    // Each pupil is listed after its white so that it lies on top. It is shifted by (2, 1), about
    // 2.2, and with radius 3 it reaches 5.2 from the centre of the white, still inside the radius
    // of 7.
    std::uint64_t player = add_example_symbol(
        doc, "Spieler", "Spieler",
        {shape_element(doc, rounded_rect_path({-32, -22, 32, 22}, 12),
                       linear({0, -22}, {0, 22}, rgb(0x7CF09A), rgb(0x1F9D55)), stroke(rgb(0x0B3D22), 2.5)),
         shape_element(doc, circle_path(-12, -4, 7), Paint::solid(white)),
         shape_element(doc, circle_path(-10, -3, 3), Paint::solid(pupil)),
         shape_element(doc, circle_path(12, -4, 7), Paint::solid(white)),
         shape_element(doc, circle_path(14, -3, 3), Paint::solid(pupil))});

    Layer actions = example_layer(doc, "Aktionen");
    actions.keyframes[0].script = detail::kWelcomeScript;

    Layer texts = example_layer(doc, "Text");
    texts.keyframes[0].elements = {
        text_element(doc, "Quorizel", 44, rgb(0xFFD166), TextAlign::Center, 400, 24),
        text_element(doc, "Strg+Enter = Film testen · Pfeiltasten bewegen · Klick erzeugt Bälle", 16,
                     rgb(0xC8D2E8), TextAlign::Center, 400, 80),
        text_element(doc, "Bälle: 0", 20, white, TextAlign::Left, 16, 440, "punkte"),
    };
    // `text_element` makes bold text, which this movie does not want. The pointer is used
    // unchecked, so this list may hold text boxes only.
    for (Element& e : texts.keyframes[0].elements) e.get<TextBox>()->bold = false;

    Layer player_layer = example_layer(doc, "Spieler");
    player_layer.keyframes[0].elements = {instance_element(doc, player, "spieler", 400, 260)};

    // Built by hand because `add_example_symbol` makes a single frame. Here the layer takes its id
    // (19) before the symbol that will own it (24), the other way round from that helper.
    Layer flight = example_layer(doc, "Ball");
    Element flying_ball = instance_element(doc, ball, "ball");
    // The spans join without gaps: 0 to 59, 60 to 119, then frame 120 alone, 121 frames in all.
    // The last key repeats the first pose, so the loop closes without a jump, and it has no tween
    // because no key follows.
    flight.keyframes = {
        flight_key(flying_ball, 0, 60, 80, 360, 1.0, TweenSpec{-60, 1, std::nullopt, false}),
        flight_key(flying_ball, 60, 60, 720, 360, 1.4, TweenSpec{60, -1, std::nullopt, false}),
        flight_key(flying_ball, 120, 1, 80, 360, 1.0, std::nullopt),
    };

    Layer background = example_layer(doc, "Hintergrund");
    background.keyframes[0].elements = {
        shape_element(doc, rect_path({0, 0, 800, 480}), linear({0, 0}, {0, 480}, rgb(0x1B264F), rgb(0x6D3B8C))),
        shape_element(doc, rect_path({0, 400, 800, 480}), Paint::solid(rgb(0x2A1C3D))),
    };

    Symbol flight_symbol;
    // Drawn after the background's ids 21 to 23, although the symbol only wraps the layer built
    // earlier.
    flight_symbol.id = take_id(doc);
    flight_symbol.name = "Ballflug";
    flight_symbol.timeline.layers.push_back(std::move(flight));
    doc.symbols.push_back(std::move(flight_symbol));

    Layer flight_layer = example_layer(doc, "Ballflug");
    // `back()` is the flight symbol only as long as no other symbol is appended in between.
    flight_layer.keyframes[0].elements = {instance_element(doc, doc.symbols.back().id, "flug")};

    add_wav_asset(doc, "plopp.wav", synth_plopp_wav());

    // Topmost layer first, so the background goes last. The flight enters the stage through the
    // layer that holds its instance; its own layer already moved into the symbol.
    for (Layer* layer : {&actions, &texts, &player_layer, &flight_layer, &background})
        doc.root.layers.push_back(std::move(*layer));
    // Built with small ids, so the fix-up cannot fail.
    [[maybe_unused]] auto fixed = doc.fix_up();
    assert(fixed);
    return doc;
}

}  // namespace qz::examples
