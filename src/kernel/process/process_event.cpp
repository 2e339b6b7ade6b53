#include "kernel/process/process_event.h"

#include <algorithm>
#include <ostream>

ProcessEvent::ProcessEvent() : ProcessEvent(nullptr, mtNotify, 0, "??") {}

ProcessEvent::ProcessEvent(Process* sender_, std::uint32_t messageType_, std::int32_t processId_,
                           std::string_view text_)
    : sender(sender_), messageType(messageType_), processId(processId_), textBuffer{} {
    setText(text_);
}

std::string_view ProcessEvent::text() const {
    return {textBuffer.data()};
}

void ProcessEvent::setText(std::string_view text_) {
    const std::size_t length = std::min(text_.size(), kTextSize - 1);
    std::copy_n(text_.data(), length, textBuffer.data());
    textBuffer[length] = '\0';
}

std::ostream& operator<<(std::ostream& out, const ProcessEvent& event) {
    out << "\t\t ProcessEvent: ID=" << event.processId << " msg:\"" << event.text() << '"' << std::endl;
    out << "\t\t\t  messagetype = \"";
    switch (event.messageType) {
        case ProcessEvent::mtProcessTermination:
            out << "mtProcessTermination";
            break;
        case ProcessEvent::mtProcessAbnTermination:
            out << "mtProcessAbnTermination";
            break;
        case ProcessEvent::mtNotify:
            out << "mtNotify";
            break;
        default:
            break;
    }
    return out << '"' << std::endl;
}
