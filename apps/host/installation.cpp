/*
 * Finds the demo, checks and locks installation homes, makes copies of the demo and adds files to
 * a home's data folder. An Installation either holds the lock on an existing home or owns a
 * temporary copy, and its destructor releases whichever it has. A lasting copy is made once and
 * from then on opened like any other home. Failures reach the caller as InstallationError with the
 * path concerned, save in clean-up and in keep, which tolerate them.
 */
#include "host/installation.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "host/temporary_folder.h"

namespace host {
namespace fs = std::filesystem;

namespace {

constexpr const char* kTrainFileName = "Train.dat";
/// The demo in a build folder, beside the hosts, and in an installed tree, from its folder of programs (the
/// installation's "bin" to "share", as the build was configured).
constexpr const char* kDemoInBuild = "demo";
constexpr const char* kDemoInstalled = KELVO_DATA_FROM_PROGRAMS "/kelvo/demo";
constexpr const char* kCabDemo = "cab-demo";
constexpr const char* kDemoTrip = "demo.trip";
/// The temporary copies are "kelvo-sim-<process id>-XXXXXX" while they are used, "kelvo-sim-XXXXXX" once kept.
constexpr const char* kTemporaryKind = "kelvo-sim";

// The error code keeps an unreadable path from throwing; such a folder simply counts as missing.
bool holdsHome(const fs::path& home) {
    std::error_code ec;
    return std::ranges::all_of(std::array{"bin", "data", "langs"},
                               [&](const char* folder) { return fs::is_directory(home / folder, ec); });
}

void checkHome(const fs::path& home) {
    std::error_code ec;
    if (!fs::is_directory(home, ec)) throw InstallationError("broken installation: " + home.string() + " is no folder");
    // The root of an installation is the usual slip: its home lies below it.
    if (!holdsHome(home) && holdsHome(home / kHomeInRoot))
        throw InstallationError(home.string() + " is the root of an installation, not its home: give --home " +
                                (home / kHomeInRoot).string());
    for (const char* folder : {"bin", "data", "langs"})
        if (!fs::is_directory(home / folder, ec))
            throw InstallationError("broken installation: " + (home / folder).string() +
                                    " is missing (a home holds bin, data and langs)");
}

/// Locks the home folder for this process. @return the descriptor that holds the lock
int holdHome(const fs::path& home) {
    // Close-on-exec matters for the lock: a program started from here would otherwise inherit the
    // descriptor and could hold the home after this process has ended.
    const int fd = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw InstallationError("cannot open " + home.string() + ": " + std::strerror(errno));
    // Does not wait: a home locked elsewhere fails at once with EWOULDBLOCK, which is told apart
    // from other errors below.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    // Saved before the close, which may change errno.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
        throw InstallationError(home.string() +
                                " is in use: another kelvo-cab or kelvo-sim runs there (each system needs a home of "
                                "its own)");
    throw InstallationError("cannot lock " + home.string() + ": " + std::strerror(error));
}

}  // namespace

fs::path executableFolder() {
    std::error_code ec;
    // The kernel's link to the running program, so the result depends neither on the working
    // directory nor on how the program was called.
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) throw InstallationError("cannot tell where this program lies: " + ec.message());
    return program.parent_path();
}

fs::path demoRootFrom(const fs::path& folder) {
    std::string looked;
    // Tried in this order, the first that holds a home wins. From "/b/hosts" the first two are
    // "/b/hosts/demo" and "/b/demo". If the configured third is an absolute path, joining it drops
    // the folder and uses it alone.
    const std::array<fs::path, 3> places = {kDemoInBuild, fs::path("..") / kDemoInBuild, kDemoInstalled};
    for (const fs::path& relative : places) {
        const fs::path root = (folder / relative).lexically_normal();
        std::error_code ec;
        if (fs::is_directory(root / kHomeInRoot, ec)) return root;
        looked += (looked.empty() ? "" : ", ") + root.string();
    }
    throw InstallationError("the demo is not installed beside " + folder.string() + ": none of " + looked +
                            " holds one");
}

fs::path installedDemoRoot() {
    return demoRootFrom(executableFolder());
}

fs::path cabDemoRoot() {
    return installedDemoRoot().parent_path() / kCabDemo;
}

fs::path demoTrip() {
    std::error_code ec;
    const fs::path installed = installedDemoRoot().parent_path() / "trips" / kDemoTrip;
    // Falls back to the source tree's trips when none is installed beside the demo; that path is
    // returned without a check that it exists.
    return fs::is_regular_file(installed, ec) ? installed : fs::path(KELVO_SOURCE_TRIPS) / kDemoTrip;
}

// The home is checked before it is locked, so a wrong folder is told as such. The path is made
// absolute to stay valid if the working directory changes. The lock lasts as long as the returned
// object, and moving the object hands it on.
Installation Installation::at(const fs::path& home) {
    checkHome(home);
    Installation held(fs::absolute(home), std::nullopt);
    held._holdFd = holdHome(held._home);
    return held;
}

Installation Installation::freshDemoCopy() {
    const fs::path demo = installedDemoRoot();
    checkHome(demo / kHomeInRoot);
    // Turns the folder maker's runtime errors into the error type that the rest of this code
    // throws.
    const fs::path root = [] {
        try {
            return makeTemporaryFolder(kTemporaryKind);
        } catch (const std::runtime_error& e) {
            throw InstallationError(e.what());
        }
    }();
    Installation copy(root / kHomeInRoot, root);  // removes the folder again if the copy fails
    std::error_code ec;
    fs::copy(demo, root, fs::copy_options::recursive, ec);
    if (ec)
        throw InstallationError("cannot copy the demo " + demo.string() + " to " + root.string() + ": " + ec.message());
    return copy;
}

Installation Installation::lastingCopy(const fs::path& demoRoot, const fs::path& copyRoot) {
    std::error_code ec;
    // An existing copy is used as it stands, with whatever was changed in it; the demo is not
    // copied over it again.
    if (!fs::exists(copyRoot, ec)) {
        checkHome(demoRoot / kHomeInRoot);
        // Copied under a temporary name and renamed, so that an interrupted copy is never taken for a whole one.
        const fs::path partial = copyRoot.string() + ".partial";
        // Clears what an interrupted copy left behind, so that old files do not mix with the new
        // ones.
        fs::remove_all(partial, ec);
        fs::copy(demoRoot, partial, fs::copy_options::recursive, ec);
        // Both names lie in the same parent folder, so the rename is a single step and the final
        // name appears only with the whole copy behind it.
        if (!ec) fs::rename(partial, copyRoot, ec);
        if (ec) {
            fs::remove_all(partial);
            throw InstallationError("cannot copy the demo " + demoRoot.string() + " to " + copyRoot.string() + ": " +
                                    ec.message());
        }
    }
    return at(copyRoot / kHomeInRoot);
}

Installation::Installation(fs::path home, std::optional<fs::path> temporaryRoot)
    : _home(std::move(home)), _temporaryRoot(std::move(temporaryRoot)) {}

// A moved-from optional would still hold a value and a descriptor its number. Both are emptied in
// the source, or its destructor would delete the folder and close the lock that now belong here.
Installation::Installation(Installation&& other) noexcept
    : _home(std::move(other._home)),
      _temporaryRoot(std::exchange(other._temporaryRoot, std::nullopt)),
      _holdFd(std::exchange(other._holdFd, -1)) {}

Installation::~Installation() {
    // Closing the descriptor gives up the lock on the home.
    if (_holdFd >= 0) ::close(_holdFd);
    if (!_temporaryRoot) return;
    std::error_code ec;
    // A failed removal is ignored, since a destructor must not throw.
    fs::remove_all(*_temporaryRoot, ec);
}

std::optional<fs::path> Installation::keep() {
    // Giving up the ownership first means that the destructor leaves the folder in place whether
    // or not the rename works. A second call, or one on a home that is no temporary copy, returns
    // nothing.
    auto root = std::exchange(_temporaryRoot, std::nullopt);
    if (!root) return root;
    // Without this process's id in its name, which would mark it as left by a killed run once the process has ended.
    const std::string name = root->filename().string();
    // "kelvo-sim-4711-aB3dE9" becomes "kelvo-sim-aB3dE9": only the part after the last hyphen is
    // carried over.
    const fs::path kept = root->parent_path() / (std::string(kTemporaryKind) + "-" + name.substr(name.rfind('-') + 1));
    std::error_code ec;
    fs::rename(*root, kept, ec);
    // The folder is still kept, under its old name, and the home path still points into it.
    if (ec) return root;
    _home = kept / kHomeInRoot;
    return kept;
}

void Installation::addRouteFile(const fs::path& file) const {
    // The system matches file names without regard to case.
    std::string extension = file.extension().string();
    // The cast to unsigned char is needed because tolower is undefined for negative values. Only
    // the check uses the lowered form; the copied file keeps its name's case.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".wd" && extension != ".wdb")
        throw InstallationError("a route file ends in .wd or .wdb: " + file.string());
    std::error_code ec;
    fs::copy_file(file, _home / "data" / file.filename(), fs::copy_options::overwrite_existing, ec);
    if (ec) throw InstallationError("cannot add the route file " + file.string() + ": " + ec.message());
}

void Installation::addDataFile(const fs::path& file) const {
    std::error_code ec;
    // Unlike a route file, any extension is accepted; a file of the same name in the data folder
    // is replaced.
    fs::copy_file(file, _home / "data" / file.filename(), fs::copy_options::overwrite_existing, ec);
    if (ec) throw InstallationError("cannot add " + file.string() + ": " + ec.message());
}

void Installation::installTrainFile(const fs::path& file) const {
    std::error_code ec;
    // Whatever the source is called, it is stored under the fixed name and so replaces the home's
    // present train file.
    fs::copy_file(file, _home / "data" / kTrainFileName, fs::copy_options::overwrite_existing, ec);
    if (ec) throw InstallationError("cannot install the train file " + file.string() + ": " + ec.message());
}

}  // namespace host
