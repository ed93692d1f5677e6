#pragma once
// The JSON form of the document model. Reading reports the first problem as one message with its
// position ("missing field `id` at line 3 column 5"); writing lays the value out with two-space indents
// and never fails (a float that is not finite is written as its field's default).

#include "qz/core/arriving_bytes.h"
#include "qz/core/load_budget.h"
#include "qz/core/model.h"
#include "qz/core/result.h"

#include <string>
#include <string_view>

namespace qz {

// The most arrays and objects the reader lets be open at once, the document's own object included.
inline constexpr int kJsonMaxNesting = 127;

// Reads a whole `Document`. With `validate_utf8`, every string must be valid UTF-8 (input given as bytes);
// text already known to be UTF-8 may skip the check. With a budget, the model's memory is taken from it as
// it is read, and the read fails ("memory budget exceeded") before it would allocate past it.
Result<Document> read_document_json(std::string_view text, bool validate_utf8 = true, LoadBudget* budget = nullptr);
// The same read of a text taken to be UTF-8 while another thread still writes it: the result is what the whole
// text gives.
Result<Document> read_document_json(ArrivingBytes& text, LoadBudget* budget = nullptr);

// The pretty-printed JSON text of a document, without a final newline. With `nesting`, also the most arrays
// and objects the text holds open at once (more than `kJsonMaxNesting` would not read back).
std::string write_document_json(const Document& document, int* nesting = nullptr);

namespace json {

// Appends `text` as a JSON string literal: quotes, backslashes and control characters escaped, every other
// byte as it stands (the text is taken to be UTF-8).
void append_quoted(std::string& out, std::string_view text);

// Every type with a JSON form of its own, for reading and writing parts of a document.
#define QZ_JSON_TYPES(X)                                                                                    \
    X(Rgba) X(PathCmd) X(Shape) X(StrokeStyle) X(Paint) X(GradientStop) X(Transform) X(Tint) X(ColorTransform) \
    X(BlendMode) X(Filter) X(TextBox) X(TextSpan) X(TextAlign) X(Element) X(Instance) X(Bitmap) X(LoopMode)      \
    X(TweenSpec) X(FrameSound) X(SoundSync) X(Keyframe) X(Layer) X(LayerKind) X(Timeline) X(Symbol)              \
    X(SymbolKind) X(Asset) X(Scene) X(GuideLine) X(Document) X(FillRule) X(LineCap) X(LineJoin)

template <class T> Result<T> read_json(std::string_view text, bool validate_utf8 = true);
template <class T> std::string write_json(const T& value);

}  // namespace json
}  // namespace qz
