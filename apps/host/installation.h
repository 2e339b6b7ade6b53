#pragma once
/// Where a host runs the system. An installation's home holds "bin" (the working directory: logs, the restart record),
/// "data" and "langs"; the object dictionaries lie three levels above "bin", in "tovuicts", as the system's relative
/// paths expect. The build installs the demo in that form. Used by the host's main thread only.
///
/// A home given by name is held for as long as its object lives: two systems in one home would write the same
/// restart record, settings and journals, so a second host that names a home in use is refused. The hold is the
/// operating system's lock on the folder, and ends with the process however it ends.
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace host {

/// A home that cannot be used, or a file that cannot be added: the message to show.
class InstallationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The home below an installation's root.
inline const std::filesystem::path kHomeInRoot = "onboard/kelvo";

/// The folder of the running program, found through the operating system (a symbolic link to the program
/// resolved). @throws InstallationError when it cannot tell
std::filesystem::path executableFolder();
/// The root of the demo for a program in `folder`: "demo" beside the hosts in a build folder, or one folder up from
/// the build's test programs, or the demo of an installed tree ("share/kelvo/demo" beside "bin"). So a build folder
/// or an installed tree runs wherever it is copied or moved. @throws InstallationError naming the places looked at
std::filesystem::path demoRootFrom(const std::filesystem::path& folder);
/// The root of the demo that the build or the installation put beside the running program. Nothing runs in it:
/// kelvo-sim copies it afresh for every run. @throws InstallationError when there is none
std::filesystem::path installedDemoRoot();
/// The root of the cab's own copy of the demo, "cab-demo" beside the installed one. The build removes it whenever it
/// installs the demo anew, and so does an installation.
std::filesystem::path cabDemoRoot();
/// The demo trip: the installed tree's "trips/demo.trip" beside its demo, or the one of the source tree that the
/// build came from.
std::filesystem::path demoTrip();

class Installation {
public:
    /// An existing home, held until this object goes.
    /// @throws InstallationError when it lacks one of its folders, or another host holds it
    static Installation at(const std::filesystem::path& home);
    /// A fresh copy of the installed demo in a new folder in `temporaryFolder()`, removed again with this object.
    /// @throws InstallationError when the demo is not installed or cannot be copied
    static Installation freshDemoCopy();
    /// The home of a lasting copy of a demo root, made when `copyRoot` does not exist yet and kept as it is
    /// otherwise: what the system writes while it runs there (settings, test verdicts, the restart record) stays
    /// with the copy and never reaches the demo. @throws InstallationError when the demo is missing or the copy fails
    static Installation lastingCopy(const std::filesystem::path& demoRoot, const std::filesystem::path& copyRoot);

    Installation(Installation&& other) noexcept;
    Installation& operator=(Installation&&) = delete;
    ~Installation();

    const std::filesystem::path& home() const { return _home; }
    /// Keeps a temporary copy for a look after the run instead of removing it. @return its root; none for a home
    /// that was not a temporary copy
    std::optional<std::filesystem::path> keep();
    /// The working directory of the system.
    std::filesystem::path programDirectory() const { return _home / "bin"; }
    /// Copies a route file (".wd" or ".wdb") into the data folder, where the route list finds it.
    /// @throws InstallationError
    void addRouteFile(const std::filesystem::path& file) const;
    /// Copies a file into the data folder under its own name ("_param.swp": the settings). @throws InstallationError
    void addDataFile(const std::filesystem::path& file) const;
    /// Copies a train file into the data folder as the own train's file ("Train.dat"), which the start reads.
    /// @throws InstallationError
    void installTrainFile(const std::filesystem::path& file) const;

private:
    Installation(std::filesystem::path home, std::optional<std::filesystem::path> temporaryRoot);

    std::filesystem::path _home;
    std::optional<std::filesystem::path> _temporaryRoot;  ///< removed by the destructor
    int _holdFd = -1;                                     ///< the locked home folder; closed by the destructor
};

}  // namespace host
