#pragma once
/// The record by which a process reports its end (normal or abnormal) or a notice to its listeners, and the listener
/// interface. Listeners are called in the thread of the process that reports.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <string_view>

class Process;

struct ProcessEvent {
    enum MessageType : std::uint32_t {
        mtProcessTermination = 0,
        mtProcessAbnTermination = 1,
        mtNotify = 2,
    };
    static constexpr std::size_t kTextSize = 84;  ///< bytes, the terminating zero included

    /// No sender, mtNotify, id 0, "??".
    ProcessEvent();
    /// A text longer than 83 bytes is cut.
    ProcessEvent(Process* sender, std::uint32_t messageType, std::int32_t processId, std::string_view text);

    std::string_view text() const;
    void setText(std::string_view text);

    Process* sender;
    std::uint32_t messageType;
    std::int32_t processId;
    std::array<char, kTextSize> textBuffer;
};

/// Two lines: the id and the text, then the name of the message type.
std::ostream& operator<<(std::ostream& out, const ProcessEvent& event);

class IProcessListener {
public:
    virtual ~IProcessListener() = default;
    virtual void onProcessEvent(const ProcessEvent& event) = 0;
};
