#pragma once
/// The print form of records that dump themselves to a text stream (route objects, sets, trains): one tab per
/// level, and a header line such as "m_routes =" at the level of the member.
#include <iosfwd>
#include <string_view>

namespace printable {

class CPrintable {
public:
    virtual ~CPrintable() = default;
    /// Writes `indent` tabs, then the record's own print.
    void Print(std::ostream& out, int indent) const;

protected:
    virtual void print(std::ostream& out, int indent) const = 0;
};

/// Writes n tab characters.
std::ostream& tab(std::ostream& out, int n);
/// Writes n tabs, the text and a line end.
std::ostream& newLine(std::ostream& out, int n, std::string_view text);

}  // namespace printable
