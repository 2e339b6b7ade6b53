#pragma once
/// The print interface of every record that dumps itself as indented text (route objects, record sets, trains): one
/// virtual operation that writes the record at an indent, and the helpers that write one tab per level. No state.
/// Hosts call `_print` as the first virtual slot of every printable class, so the interface has no virtual
/// destructor: a class that is deleted through a base pointer declares its own, after `_print`.
#include <ostream>
#include <string_view>

#include "kelvo/api.h"

namespace printable {

/// n tab characters; nothing for n ≤ 0.
inline void tab(std::ostream& out, int n) {
    for (int i = 0; i < n; ++i) out << '\t';
}

/// n tabs, the text and a line end (the stream is flushed).
inline void newLine(std::ostream& out, int n, std::string_view text) {
    tab(out, n);
    out << text << std::endl;
}

class KELVO_API CPrintable {
public:
    /// Writes the record; the text begins with `indent` tabs of its own.
    virtual void _print(std::ostream& out, int indent) const = 0;

    /// `indent` tabs, then the record: nested records so stand twice as deep as their level.
    void Print(std::ostream& out, int indent) const {
        tab(out, indent);
        _print(out, indent);
    }

protected:
    // Out of line, so that the interface's virtual table is the library's own in every build: a host that derives
    // from it links against the one the library exports.
    CPrintable();
    CPrintable(const CPrintable&) = default;
    CPrintable& operator=(const CPrintable&) = default;
    ~CPrintable() = default;
};

}  // namespace printable
