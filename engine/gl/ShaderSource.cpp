/*
 * Strips carriage returns from a GLSL source and inserts the define lines at the earliest place
 * the language allows.
 */
#include "ShaderSource.h"

namespace engine {

core::String prepareShaderSource(const char* source, const char* const* defines) {
    core::String text;
    for (const char* c = source ? source : ""; *c; ++c) {
        if (*c != '\r') {
            text.append(*c);
        }
    }
    if (!defines || !*defines) {
        return text;
    }
    int at = 0;
    // GLSL wants the version directive ahead of other code, so the defines go after its line. With
    // "#version 120\n" at the start, the newline is at 12 and the insertion point is 13.
    const int version = text.find("#version");
    if (version >= 0) {
        const int newline = text.find("\n", version);
        at = newline >= 0 ? newline + 1 : text.length();
    }
    core::String lines;
    if (at == text.length() && at > 0 && text[at - 1] != '\n') {
        // The version line is the last and has no newline of its own.
        lines.append('\n');
    }
    for (const char* const* name = defines; *name; ++name) {
        lines.append(core::String::format("#define %s 1\n", *name));
    }
    text.insert(at, lines);
    return text;
}

} // namespace engine
