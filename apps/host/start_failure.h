#pragma once
/// Why the system did not start or did not load its route, in its own words: the error lines that it writes to its
/// console file ("console.txt" in the working directory) while the start sequence or the wizard's route loading
/// fails. A host reads the file as it grows, from where it stood when the host began. Used by the host's main thread
/// only.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct StartFailure {
    enum class Kind { Start, RouteLoad };
    Kind kind;
    /// The system's error and fatal lines up to the failure, in order, each once, UTF-8.
    std::vector<std::string> lines;
};

/// "the system did not start" or "the route did not load".
std::string describe(StartFailure::Kind kind);
/// What the system's lines mean for a user, in English, where a known cause shows in them; empty otherwise.
std::string likelyCause(const StartFailure& failure);
/// "PROGRAM: the system did not start; its console FILE says:", the lines indented, the likely cause, and the
/// system's log beside the console when it keeps one.
void printStartFailure(std::ostream& out, std::string_view program, const StartFailure& failure,
                       const std::filesystem::path& console);

class ConsoleWatch {
public:
    /// Lines written later than this are read. @param file  the console file (it need not exist yet)
    explicit ConsoleWatch(std::filesystem::path file);
    ~ConsoleWatch();
    ConsoleWatch(const ConsoleWatch&) = delete;
    ConsoleWatch& operator=(const ConsoleWatch&) = delete;

    /// Reads what was added since the last look. @return the first failure seen so far, or nothing
    const std::optional<StartFailure>& look();
    /// The first failure that the looks so far have seen.
    const std::optional<StartFailure>& failure() const { return _failure; }
    const std::filesystem::path& file() const { return _file; }

private:
    void _take(const std::string& line);

    std::filesystem::path _file;
    int _fd = -1;  ///< the file, open from the first look that finds it
    std::uintmax_t _offset = 0;
    std::string _partial;  ///< the start of a line not yet ended
    std::vector<std::string> _errors;
    std::optional<StartFailure> _failure;
};

}  // namespace host
