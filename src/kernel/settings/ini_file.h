#pragma once
/// A settings table read whole from an INI text file: an ordered list of {section, key, value} byte strings with typed
/// getters that take a default and setters that replace a value.
///
/// The file format, kept for the files already on the locomotives: "[section]" lines and "key = value" lines, no
/// comment syntax (a line without "=" is ignored, one with "=" is an entry), booleans true exactly for "yes", "on",
/// "1" and "+" (case counts), CR LF line ends and a final zero byte. A file is kept in two copies, the plain name and
/// the name with "~" in front: reading takes the current copy, saving writes the other one and makes it current, so
/// the copy last read is never the one being overwritten.
///
/// Getters, setters and saves run on many threads (the settings readers, the screens, the delayed writer): `_lock`
/// guards the table and the copy number; `_saveLock` keeps two saves apart while the file is written, without holding
/// up the getters meanwhile.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/sync/critical_section.h"

class CIniFile {
public:
    struct Entry {
        std::string section;
        std::string key;
        std::string value;
        bool operator==(const Entry&) const = default;
    };

    /// @param name  the file name without directory, e.g. "_param.swp"; the file lies in getPath(8)
    explicit CIniFile(std::string name);
    CIniFile(const CIniFile&) = delete;
    CIniFile& operator=(const CIniFile&) = delete;

    /// Reads the current copy into a new table. A non-empty name becomes the object's name first. A missing file
    /// gives an empty table; a missing current copy while the other is there counts as damaged. A damaged copy
    /// (`damageOf`; one without a save's final zero only beside a save) gives way to the other
    /// copy, which becomes current; when that one is damaged or missing too, the table is empty and the defaults
    /// apply. Either is noted as a damaged file (kernel/files/file_faults.h). @return true
    bool read(std::string_view name = {});
    /// Parses INI text into a new table, as `read` does with a file's content.
    void parse(std::string_view text);
    /// What keeps a saved file's text from being read whole, the first fault from the file's start: an empty file,
    /// a file of zero bytes alone (more than the one of an empty table's save), a zero byte within the text, more
    /// zero bytes at its end than the one of a save, a line that is no section, key, comment or blank (as an
    /// overwritten file leaves), or a last line without its line end where no final zero closes the text: cut short
    /// where it holds text, bytes that are no text where it holds control bytes. Nothing for a whole text. A copy
    /// without a save's final zero is held to these rules only beside a save (`read`); a file written by hand
    /// is read as it stands, unless it is empty or holds bytes that are no text (zeros, control bytes).
    static std::optional<std::string> damageOf(std::string_view text);
    /// Writes the table to the other copy, which then becomes current. @return false when the file could not be
    /// written; the current copy stays as it was
    bool save();
    /// `save`, then empties the table. @return the result of the save
    bool saveAndClear();

    std::string getString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    /// The leading decimal integer of the value (blanks skipped, optional sign; 0 when there are no digits).
    int getInt(std::string_view section, std::string_view key, int defaultValue) const;
    /// The leading decimal number of the value ("." as decimal point); 0.0 when there is none.
    double getDouble(std::string_view section, std::string_view key, double defaultValue) const;
    /// True exactly for "yes", "on", "1" and "+".
    bool getBool(std::string_view section, std::string_view key, bool defaultValue) const;

    /// Carriage returns and line feeds in the value become blanks, so a value can never add lines to the file.
    void setString(std::string_view section, std::string_view key, std::string_view value);
    void setInt(std::string_view section, std::string_view key, int value);
    /// Six significant digits, fixed or exponent notation, whichever is shorter ("%g").
    void setDouble(std::string_view section, std::string_view key, double value);
    /// "on" or "off".
    void setBool(std::string_view section, std::string_view key, bool value);
    /// Removes the entry of the same section and key, if any, and appends this one (line ends in the value become
    /// blanks).
    void replace(Entry entry);
    bool contains(std::string_view section, std::string_view key) const;

    /// The current copy: 1 for the plain name, 2 for the "~" copy. Any number but 2 counts as 1, so that a save never
    /// overwrites the copy just read.
    void setCopy(int copy);
    int getCopy() const;
    /// "~" for copy 2, nothing for any other.
    static std::string_view copyPrefix(int copy);
    /// The path of a copy: getPath(8), the prefix of the copy, the name.
    std::string path(int copy) const;

    std::string name() const;
    /// A copy of the table in its current order.
    std::vector<Entry> entries() const;
    /// The file text of the table: entries of the empty section first, then each section in byte order, and a final
    /// zero byte; line ends are CR LF. Sorts the table by section.
    std::string text();

private:
    const Entry* _find(std::string_view section, std::string_view key) const;
    /// What keeps the current copy (its text, when it could be read) from being taken, as `read` sees it.
    static std::optional<std::string> damageOfCurrent(const std::optional<std::string>& text,
                                                      const std::string& filePath, const std::string& otherPath);
    void _readOtherCopy(int damagedCopy, const std::string& damagedPath, const std::string& damage,
                        const std::optional<std::string>& damagedText);

    mutable os::CCriticalSection _lock;
    os::CCriticalSection _saveLock;
    std::vector<Entry> _table;  ///< at most one entry per {section, key}
    std::string _name;
    int _copy = 1;
};

namespace kernel {

/// The main settings object on "_param.swp". Every part reads its sections from it at start and, after changing
/// values, calls `saveSettingsDelayed`.
CIniFile& mainSettings();
/// Saves the main settings now. @return false when the file could not be written
bool saveSettings();
/// Saves the main settings 5 s after the last of a run of requests, on the delayed writer's thread; a save that fails
/// is tried again 5 s later, until one is written.
void saveSettingsDelayed();

}  // namespace kernel
