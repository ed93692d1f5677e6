// The golf game "WURST-GOLF": a golfer and his club, signs, the world they stand in and empty symbols that
// the game script draws into. The whole game runs in the script of the layer "Aktionen" (golf.rhai).

#include "example_parts_p.h"

#include "qz/examples/examples.h"
#include "qz/examples/sounds.h"

#include <qz/core/shape.h>

#include <cassert>

namespace qz::examples {

namespace detail {
// A namespace-scope const has internal linkage by default; `extern` makes this name refer to the
// one shared definition.
extern const std::string_view kGolfScript;
}

std::string_view golf_script() { return detail::kGolfScript; }

// Each call builds a new document from constants alone, so two calls give equal documents. Ids are
// drawn in statement order, and inside a braced list from left to right, so moving a call
// renumbers everything after it.
Document build_golf_example() {
    using namespace detail;
    Document doc = example_document(rgb(0x8CD3F5));
    const Rgba ink = rgb(0x2B1D14), shoe = rgb(0x222222), white = rgb(0xFFFFFF), label = rgb(0x1D2B3A);
    // Both legs share this gradient. They end at y = -4, before its end at 0, so the lowest part
    // reaches only 46/50 = 92 % of the way to the dark colour.
    const Paint trousers = linear({0, -50}, {0, 0}, rgb(0x3D4A8F), rgb(0x252D5C));

    // The last curve already returns to the start (-16, -122), so closing joins the outline there
    // instead of adding a visible edge.
    Path cap = {PathCmd::move_to(-16, -122),      PathCmd::quad_to(-15, -140, 0, -140),
                PathCmd::quad_to(15, -140, 16, -122), PathCmd::line_to(30, -120),
                PathCmd::quad_to(20, -115, -16, -122), PathCmd::close()};
    // The origin lies between the feet and y grows downwards, so the body has negative y. Elements
    // are listed bottom to top: the belt has to follow the torso, and the cap the head, or they
    // would be covered. The list is evaluated before the call runs, so the elements get ids 2 to
    // 12 and the symbol gets 13.
    std::uint64_t golfer = add_example_symbol(
        doc, "Golfer", "",
        {shape_element(doc, ellipse_path({-20, -7, 2, 3}), Paint::solid(shoe)),
         shape_element(doc, ellipse_path({0, -7, 22, 3}), Paint::solid(shoe)),
         shape_element(doc, rounded_rect_path({-14, -50, -2, -4}, 3), trousers, stroke(ink, 1.5)),
         shape_element(doc, rounded_rect_path({3, -50, 15, -4}, 3), trousers, stroke(ink, 1.5)),
         shape_element(doc, rounded_rect_path({-17, -102, 17, -46}, 10),
                       linear({0, -102}, {0, -46}, rgb(0xFF6FA8), rgb(0xD93A7A)), stroke(ink, 1.5)),
         shape_element(doc, rect_path({-17, -60, 17, -54}), Paint::solid(rgb(0x2B2B2B))),
         shape_element(doc, circle_path(0, -120, 16), Paint::solid(rgb(0xF5C69A)), stroke(ink, 1.5)),
         shape_element(doc, std::move(cap), Paint::solid(rgb(0xFFD23F)), stroke(ink, 1.5)),
         shape_element(doc, ellipse_path({2.5, -121.5, 9.5, -112.5}), Paint::solid(white)),
         shape_element(doc, ellipse_path({5.7, -118.4, 9.3, -113.6}), Paint::solid(rgb(0x111111))),
         line_element(doc, {2, -109}, {8, -108}, ink, 1.5)});

    // The origin is the shoulder, so rotating an instance swings the club.
    std::uint64_t club = add_example_symbol(
        doc, "Schläger", "",
        {line_element(doc, {0, 0}, {0, 30}, rgb(0xD93A7A), 10),
         line_element(doc, {0, 28}, {0, 92}, rgb(0x9AA3AD), 3),
         shape_element(doc, circle_path(0, 31, 6), Paint::solid(rgb(0xF5C69A)), stroke(ink, 1.2)),
         shape_element(doc, rounded_rect_path({-5, 87, 15, 97}, 4),
                       linear({0, 87}, {0, 97}, rgb(0xE8ECF0), rgb(0x6C7680)), stroke(ink, 1.2))});

    // The returned id is dropped because no instance of the sign is placed here. Unlike the other
    // symbols of this movie it carries a linkage name, and its text is named "t". The post stands
    // on the origin.
    add_example_symbol(doc, "Schild", "Schild",
                       {shape_element(doc, rect_path({-2, -46, 2, 0}), Paint::solid(rgb(0x7A522C))),
                        shape_element(doc, rounded_rect_path({-26, -66, 26, -42}, 5), Paint::solid(white),
                                      stroke(ink, 1.5)),
                        text_element(doc, "10 m", 14, ink, TextAlign::Center, 0, -64, "t")});

    // The instances take their ids before the ground they stand on, but lie above it.
    Element golfer_instance = instance_element(doc, golfer, "golfer", 150, 400);
    // The shoulder sits 95 above the golfer's origin, inside the torso that spans 46 to 102.
    // Hanging straight down, the club head ends at 305 + 97 = 402, just below the grass edge at
    // 400.
    Element club_instance = instance_element(doc, club, "schlaeger", 150, 305);
    std::uint64_t world = add_example_symbol(
        doc, "Welt", "",
        {shape_element(doc, rect_path({-200, 400, 1000, 740}), Paint::solid(rgb(0x5B3A1E))),
         shape_element(doc, rect_path({-200, 400, 1000, 416}), Paint::solid(rgb(0x5CBF3A))), golfer_instance,
         club_instance});

    // Instances of the empty symbol are drawing surfaces for the script.
    std::uint64_t canvas = add_example_symbol(doc, "Leer (Zeichenfläche)", "", {});

    Layer actions = example_layer(doc, "Aktionen");
    // The keyframe stores a string of its own, so the document does not depend on the view.
    actions.keyframes[0].script = kGolfScript;

    Layer hud = example_layer(doc, "Anzeige");
    // The layer already holds id 35, so these five elements get 36 to 40. The named ones can be
    // told apart by name; the title is left without one.
    hud.keyframes[0].elements = {
        text_element(doc, "WURST-GOLF", 22, label, TextAlign::Left, 20, 14),
        text_element(doc, "0 m", 40, white, TextAlign::Center, 400, 12, "anzeige"),
        text_element(doc, "Rekord: 0 m", 18, label, TextAlign::Right, 780, 18, "rekord"),
        text_element(doc, "", 18, label, TextAlign::Center, 400, 66, "info"),
        instance_element(doc, canvas, "hud"),
    };

    Layer world_layer = example_layer(doc, "Welt");
    world_layer.keyframes[0].elements = {instance_element(doc, world, "welt")};
    Layer hills = example_layer(doc, "Berge");
    hills.keyframes[0].elements = {instance_element(doc, canvas, "berge")};
    Layer clouds = example_layer(doc, "Wolken");
    clouds.keyframes[0].elements = {instance_element(doc, canvas, "wolken")};
    Layer sky = example_layer(doc, "Himmel");
    sky.keyframes[0].elements = {
        shape_element(doc, rect_path({0, 0, 800, 480}), linear({0, 0}, {0, 480}, rgb(0x4FA8E8), rgb(0xD8F1FF)))};

    // The first layer pushed is the topmost, the reverse of the order of elements in a frame, so
    // the sky comes last. The list holds pointers because the elements of an initializer list are
    // const and layers listed by value could only be copied.
    for (Layer* layer : {&actions, &hud, &world_layer, &hills, &clouds, &sky})
        doc.root.layers.push_back(std::move(*layer));

    add_wav_asset(doc, "zack.wav", build_example_wav(synth_example_sound()));
    add_wav_asset(doc, "boing.wav", build_example_wav(synth_boing_sound()));
    // This function already returns a finished WAV, whereas the other two return bare samples that
    // still need the container.
    add_wav_asset(doc, "plopp.wav", synth_plopp_wav());

    // Built with small ids, so the fix-up cannot fail.
    [[maybe_unused]] auto fixed = doc.fix_up();
    // With NDEBUG the assert vanishes and `fixed` is not read, hence the attribute on its
    // declaration.
    assert(fixed);
    return doc;
}

}  // namespace qz::examples
