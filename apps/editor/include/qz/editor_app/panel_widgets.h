#pragma once
// Small widgets that the timeline and the panels place in their rows: the timeline's icon toggles and
// toolbar buttons, the items of the line cap and join combos, the offset fields of a drop shadow, the
// library's sound button and the summary on the right of the status line. Each draws once per call at the
// toolkit's cursor and keeps no state of its own; German texts pass `tr` where said.

#include <qz/core/model.h>
#include <qz/ui/widgets.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace qz::editor_app {

// A small button without frame or background showing `icon` as it is, white while `on`, grey while not;
// its tooltip is `tr(tooltip)`. True when clicked (the caller flips its flag). The layer rows use it for
// "👁" (visible, "Ein-/Ausblenden"), "🔒" (locked, "Sperren") and "⬜" (outline, "Als Kontur anzeigen").
bool icon_toggle_button(bool on, const char* icon, const char* tooltip);
// An ordinary button labelled `tr(label)` with the tooltip `tr(tooltip)`; true when clicked.
bool toolbar_button(const char* label, const char* tooltip);

// The items of the cap combo ("Rund", "Flach", "Quadrat") and of the join combo ("Rund", "Spitz",
// "Schräg"): the current one drawn selected, a chosen one written.
void line_cap_items(LineCap& cap);
void line_join_items(LineJoin& join);

// The drag fields of a drop shadow's offset, dx first, 0.2 per point dragged, without range; the response
// of the second field.
ui::Resp filter_offset_fields(double& dx, double& dy);

// A framed button "🔊 " + the sound's name (not translated), drawn selected while `selected`; its response
// (the library drags it onto the stage).
ui::Resp sound_name_button(bool selected, std::string_view sound_name);

// The right-hand part of the status line, placed from the right edge leftwards: "{} ausgewählt" with the
// number of selected elements when there are any, then, dimmed, "{} × {} · {} fps" with the stage size and
// frame rate, untranslated, in the shortest decimal forms that read back as the same numbers (550, 29.97).
void status_summary(double width, double height, double fps, std::size_t selected);
// The status line: the status message as it is on the left, then, dimmed, the pointer's coordinates over
// the stage (empty while the pointer is elsewhere), the summary on the right.
void status_bar(std::string_view status, std::string_view pointer_status, double width, double height, double fps,
                std::size_t selected);
// The second label's text.
std::string stage_summary(double width, double height, double fps);

}  // namespace qz::editor_app
