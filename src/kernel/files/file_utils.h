#pragma once
/// Free functions over the file services: directories, deleting by mask, moving and copying, and listings as records
/// or as text lines. Paths are the system's own texts (backslashes allowed, names matched without regard to case);
/// a relative path is taken against the process's current directory. A path mask is a path whose last component may
/// hold "*" and "?" ("..\data\*.swp"). Every operation reports failure by its result only: it throws nothing, logs
/// nothing and shows nothing. No state and no locks: any thread.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace os {

/// Creates one directory level: false when it exists or its parent is missing.
bool createDirectory(std::string_view path);
/// Removes an empty directory.
bool removeDirectory(std::string_view path);
/// Changes the current directory of the process, for every thread and every relative path.
bool setCurrentDirectory(std::string_view path);
std::string getCurrentDirectory();
/// Moves or renames a file; false when the target exists.
bool moveFile(std::string_view from, std::string_view to);
/// Copies a file's bytes in chunks of 999 bytes. False, with the source untouched, when the source cannot be opened
/// or read, when the target cannot be opened or written, and when both name the same file. A target written in
/// part stays.
bool copyFile(std::string_view from, std::string_view to);
/// Deletes the plain files (never directories) that match the mask. @return how many were deleted
int deleteFiles(std::string_view mask);
/// Copies a text file to the stream line by line; a line of more than 254 characters ends the copy after them.
void printTextFile(std::ostream& out, std::string_view fileName);

/// "  dd.mm.yyyy  hh:mm:ss", 22 characters.
std::string fileTimeToString(const platform::LocalTime& time);

/// One entry of `findFiles`.
class FileInfo {
public:
    FileInfo() = default;
    FileInfo(std::string longName, std::uint32_t size, bool directory, const platform::LocalTime& time)
        : _longName(std::move(longName)), _size(size), _directory(directory), _time(time) {}

    const std::string& longName() const { return _longName; }
    /// The alternative 8.3 name; this file system has none, so it is empty.
    const std::string& shortName() const { return _shortName; }
    std::uint32_t size() const { return _size; }  ///< the low 32 bits of the size in bytes
    bool isDirectory() const { return _directory; }
    const platform::LocalTime& time() const { return _time; }  ///< last write, local time
    void clear() { *this = FileInfo(); }
    /// "d" or "-", long name (20), short name (15), size (8), time text.
    std::string toString() const;

private:
    std::string _shortName;
    std::string _longName;
    std::uint32_t _size = 0;
    bool _directory = false;
    platform::LocalTime _time{};
};

/// One entry of the sorted listing: the name split at its first "." into name and extension.
struct DirEntry {
    std::string name;       ///< up to the first "."; the whole name when it has none
    std::string extension;  ///< after the first "."; " " when the name has none
    bool directory = false;
    std::uint32_t size = 0;  ///< low 32 bits; 0 for a directory
    std::string timeText;    ///< `fileTimeToString` of the last write

    /// Directories first, by name; then files by extension, then name, then the larger first. Bytes compare as
    /// unsigned values, case-sensitively.
    bool operator<(const DirEntry& other) const;
    std::string toString() const;
};

enum class EntryFilter : int { Files = 0, Directories = 1, Both = 2 };

/// Appends one record per matching entry, files and directories.
void findFiles(std::vector<FileInfo>& found, std::string_view mask);
/// One `FileInfo::toString` line per record, each ended by a line end.
std::string filesToString(const std::vector<FileInfo>& files);
std::ostream& operator<<(std::ostream& out, const std::vector<FileInfo>& files);
/// Appends one record per matching entry; filter 0 files, 1 directories, any other value both.
void findEntries(std::vector<DirEntry>& found, std::string_view mask, int filter);
/// Empties the sequence, then `findEntries`.
void listEntries(std::vector<DirEntry>& found, std::string_view mask, int filter);
void listDirectoryNames(std::vector<std::string>& lines, std::string_view mask);
void listFileNames(std::vector<std::string>& lines, std::string_view mask);
/// Files and directories in `DirEntry` order, one `DirEntry::toString` line each.
void listSorted(std::vector<std::string>& lines, std::string_view mask);
/// The lines of `listSorted`, each followed by a line end.
void printListing(std::ostream& out, std::string_view mask);

}  // namespace os
