#pragma once
/// The program update from the trip cartridge, as a screen: "М" starts a load, which reads the update package from
/// the cartridge into "_cartrig.tmp" in the working directory and installs it; the screen shows the progress, then
/// the result, and asks for a restart after an installation.
///
/// The load runs on the screen's own task "cartLoader"; the screen is painted and keyed in the user-interface task.
/// The counters, the state and the times are atomic; the message and the result are written by the task before it
/// publishes the finished state, and read only after it. A screen that goes away asks a running load to stop (the
/// read tests it between sectors, each transfer bounded by its time-out) and joins the task first.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "drivers/cartridge/program_image.h"
#include "ui/core/items.h"

namespace ui {

class CCartLoader : public CUILangTextWindow, private driver::ICartridgeLoadProgress {
public:
    enum class State : int {
        Idle = 0,
        Loading = 1,
        Finished = 2,
    };

    /// The two stages of a load; the cartridge's and the installer's by default.
    struct Stages {
        /// Reads the image into the file. @return true when it was read whole; else `error` says why
        std::function<bool(const std::string& file, std::string& error, driver::ICartridgeLoadProgress* progress)> read;
        /// Installs the archive. @return `recorder::kUnzipped` when every file is in place
        std::function<std::string(const std::string& file)> unpack;
    };
    static Stages cartridgeStages();

    static constexpr std::uint32_t kLangId = 78;
    static constexpr std::string_view kTempName = "_cartrig.tmp";

    explicit CCartLoader(std::string_view title, Stages stages = cartridgeStages());
    /// Stops a running load and joins its task.
    ~CCartLoader() override;

    /// Builds a loader with the title and appends it to the parent. @return the loader
    static CCartLoader* addToMenu(std::string_view title, CUIScreen& parent);

    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;

    State state() const { return _state.load(); }
    bool succeeded() const { return _success; }
    const std::string& message() const { return _message; }
    /// Waits for the task's end. @param seconds program seconds; negative waits without limit
    bool joinLoad(double seconds);

private:
    class LoadTask;

    void progress(std::uint32_t done, std::uint32_t total) override;
    bool isStopRequested() const override { return _stopRequested.load(); }

    void _start();
    /// The task's body: one load.
    void _load();
    void _stopAndJoin();
    /// s: the read's duration once it ended, else the time since the start.
    double _elapsed() const;

    std::string _idleText() const;
    std::string _loadingText();
    std::string _successText() const;
    std::string _failureText() const;

    Stages _stages;
    std::unique_ptr<LoadTask> _task;
    std::atomic<State> _state{State::Idle};
    std::atomic<std::uint32_t> _done{0};
    std::atomic<std::uint32_t> _total{0};
    std::atomic<double> _startTime{0.0};  ///< program time, s
    std::atomic<double> _duration{-1.0};  ///< s; negative while the read runs
    std::atomic<bool> _stopRequested{false};
    bool _success = false;
    std::string _message;
    int _repaints = 0;  ///< for the spinner
};

}  // namespace ui
