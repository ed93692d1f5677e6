/*
 * Records drawing calls as operation values in one ordered list instead of drawing them. Pushing
 * and popping a layer changes both the list and a count of open layers, and the two must stay in
 * step. Scenes can refer to other scenes through shared pointers, and equality looks through those
 * pointers at the content behind them.
 */
#include "qz/render/render_scene.h"

namespace qz::render {

Path rect_path(double x0, double y0, double x1, double y1) {
    return {PathCmd::move_to(x0, y0), PathCmd::line_to(x1, y0), PathCmd::line_to(x1, y1),
            PathCmd::line_to(x0, y1), PathCmd::close()};
}

void RenderScene::fill(FillRule rule, const Affine& transform, Brush brush, std::optional<Affine> brush_transform,
                       Path path) {
    ops_.emplace_back(FillOp{rule, transform, std::move(brush), brush_transform, std::move(path)});
}

void RenderScene::stroke(Stroke style, const Affine& transform, Brush brush, std::optional<Affine> brush_transform,
                         Path path) {
    ops_.emplace_back(StrokeOp{std::move(style), transform, std::move(brush), brush_transform, std::move(path)});
}

void RenderScene::push_layer(Mix mix, Compose compose, float alpha, const Affine& transform, Path clip) {
    ops_.emplace_back(PushLayerOp{mix, compose, alpha, transform, std::move(clip)});
    ++open_;
}

void RenderScene::pop_layer() {
    // A pop with no open layer is dropped, so the count can't fall below zero and each recorded
    // pop has a push before it.
    if (open_ == 0) return;
    ops_.emplace_back(PopLayerOp{});
    --open_;
}

void RenderScene::draw_image(ImageBrush brush, const Affine& transform) {
    ops_.emplace_back(DrawImageOp{std::move(brush), transform});
}

void RenderScene::draw_glyphs(DrawGlyphsOp op) { ops_.emplace_back(std::move(op)); }

void RenderScene::append(std::shared_ptr<const RenderScene> scene, std::optional<Affine> transform) {
    if (!scene) return;
    ops_.emplace_back(AppendOp{std::move(scene), transform});
}

bool DrawGlyphsOp::operator==(const DrawGlyphsOp& o) const {
    const bool same_glyphs = glyphs == o.glyphs || (glyphs && o.glyphs && *glyphs == *o.glyphs);
    return font == o.font && size == o.size && transform == o.transform && glyph_transform == o.glyph_transform &&
           style == o.style && brush == o.brush && same_glyphs;
}

bool AppendOp::operator==(const AppendOp& o) const {
    // The same pointer, or null on both sides, settles it at once; otherwise the comparison
    // recurses through nested scenes.
    const bool same_scene = scene == o.scene || (scene && o.scene && *scene == *o.scene);
    return transform == o.transform && same_scene;
}

void RenderScene::reset() {
    ops_.clear();
    open_ = 0;
}

}  // namespace qz::render
