#pragma once
// What the shell reads and calls of the test movie before it exists: the test-movie session with its
// focused input field. The stand-in keeps the shell's steps in place and changes nothing; the test movie
// replaces it with its own of the same name. (The stage canvas's state is canvas_state.h; its tools'
// stand-ins are in canvas_tools.h.)

#include "qz/editor_app/canvas_state.h"
#include "qz/editor_app/export_options.h"
#include "qz/editor_app/translation.h"

#include <qz/core/model.h>
#include <qz/core/result.h>
#include <qz/editor/editor_state.h>

#include <cstdint>
#include <optional>
#include <string>

namespace qz::editor_app {

// A running test of the movie on a copy of the document.
class TestMovieSession {
public:
    static TestMovieSession make(Document document, std::string file_name) {
        TestMovieSession s;
        s.document_ = std::move(document);
        s.file_name_ = std::move(file_name);
        return s;
    }
    const Document& document() const { return document_; }
    const std::string& file_name() const { return file_name_; }
    // Whether an input text field of the running movie holds the keyboard focus. Stand-in: never.
    bool has_focused_field() const { return false; }

private:
    Document document_;
    std::string file_name_;
};

}  // namespace qz::editor_app
