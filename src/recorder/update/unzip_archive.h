#pragma once
/// Installs a program update package, a zip archive of the installed program tree with relative paths, into the
/// working directory. Every item is first unpacked, with its CRC checked, into a staging directory beside the working
/// directory; only when all of them are there are they renamed into place, so a bad package leaves the installed
/// program as it was, and a replaced file (a library in use, say) is swapped whole, keeping its permissions.
///
/// Runs on the caller's thread (the cartridge loader's task); the progress lines go to the console.
#include <string>
#include <string_view>

namespace recorder {

/// The answer of a complete installation.
constexpr std::string_view kUnzipped = "File unzipped";

/// @return `kUnzipped`; "Не удалось распаковать архив" when an item failed (nothing installed); "cannot unzip "
/// and the name when the archive did not open
std::string _unzip_archive(std::string_view name);

/// The staging directory of an installation into the working directory `workingDirectory`: beside it, on the same
/// volume, so that its files can be renamed into place.
std::string stagingDirectoryOf(std::string_view workingDirectory);

}  // namespace recorder
