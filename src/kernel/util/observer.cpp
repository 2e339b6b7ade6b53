#include "kernel/util/observer.h"

#include <ostream>

#include "kernel/sync/lock.h"

Observer::Observer(std::string name, std::ostream& out, std::int32_t messageRecords, int priority,
                   std::int32_t processId)
    : LoopProcess(priority, std::move(name), kStackSize, processId), _messages(messageRecords), _out(out) {}

Observer::~Observer() {
    stop();
    if (!join(1.0)) terminate();
}

void Observer::_add(Store& store, const char* text) {
    {
        os::Lock lock(store.lock);
        store.texts.add(text);
    }
    _activate.release();
}

void Observer::addText(const char* text) {
    _add(_plain, text);
}
void Observer::addMessage(const char* text) {
    _add(_messages, text);
}
void Observer::addException(const char* text) {
    _add(_exceptions, text);
}

void Observer::stop() {
    Process::stop();
    _activate.release();
}

void Observer::_flush(Store& store, const char* heading) {
    os::Lock lock(store.lock);
    if (store.texts.count() == 0) return;
    if (heading != nullptr) _out << heading << '\n';
    store.texts.print(_out);
    _out.flush();
    store.texts.reset();
}

void Observer::code() {
    _activate.wait();
    _flush(_plain, nullptr);
    _flush(_messages, "#### Message(s) passed by Observer:");
    _flush(_exceptions, "#### An Exception was catched by Obserer. Stop program, please. ####");
}
