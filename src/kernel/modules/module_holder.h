#pragma once
/// A holder for an optional module that is either linked into the program (static mode) or supplied as a loadable
/// library (library mode): it keeps the library, an object that the module made and the module's information text,
/// and releases object and library as the mode requires. A library-mode module deletes its objects itself, through
/// its exported function "delObject". Four holders exist, each built empty in static mode on first use; the system
/// loads no library into them. A holder is used by one thread at a time.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "kernel/error.h"
#include "platform/misc.h"

namespace modules {

/// The objects of holders 1, 2 and 4.
class CModuleObject {
public:
    virtual ~CModuleObject() = default;
};
/// The object of holder 3, freed plainly.
struct CPlainModuleObject {};

template <class T>
class CModuleHolder {
public:
    enum Mode : int { Library = 0, Static = 1 };
    static constexpr std::size_t kInfoLength = 32;

    explicit CModuleHolder(Mode mode = Static) : _mode(mode) {}
    /// Deletes the object and, in library mode, releases the library. Never throws: a holder without a library has
    /// nothing to release.
    ~CModuleHolder() {
        try {
            if (_mode == Static || isLoaded()) delObject();
            if (_mode == Library && isLoaded()) free_dll();
        } catch (const kernel::Error&) {
            // A library that lacks "delObject" keeps its object; the library itself is still released.
            _library.unload();
        }
    }
    CModuleHolder(const CModuleHolder&) = delete;
    CModuleHolder& operator=(const CModuleHolder&) = delete;

    bool isLoaded() const { return _library.isLoaded(); }
    Mode mode() const { return _mode; }

    /// The information text in library mode; none in static mode.
    std::string strDllInfo() const {
        if (_mode == Static) return {};
        if (!isLoaded()) throw kernel::Error("\"strDllInfo\" was called, but dll is not loaded!");
        return std::string(_info.data());  // always terminated: setInfo keeps the last byte zero
    }

    void delObject() {
        if (_mode == Static) {
            delete _object;
            _object = nullptr;
            return;
        }
        if (!isLoaded()) throw kernel::Error("\"delObject\" was called, but dll is not loaded!");
        using DelObject = void (*)(void*);
        auto del = reinterpret_cast<DelObject>(_library.symbol("delObject"));
        if (del == nullptr) throw kernel::Error("Cannot load function '\"delObject\" from dll.");
        if (_object != nullptr) del(_object);
        _object = nullptr;
    }

    void free_dll() {
        if (_mode == Static) throw kernel::Error("We can't use function \"free_dll\" with static library.");
        if (!isLoaded()) throw kernel::Error("\"free_dll\" was called, but dll is not loaded.");
        _library.unload();
    }

    /// For the host that brings a module in: the library, the module's object and its information text (cut to 31
    /// characters).
    platform::Module& library() { return _library; }
    void setObject(T* object) { _object = object; }
    T* object() const { return _object; }
    void setInfo(std::string_view info) {
        _info.fill('\0');
        std::copy_n(info.begin(), std::min(info.size(), kInfoLength - 1), _info.begin());
    }

private:
    Mode _mode;
    std::array<char, kInfoLength> _info{};
    platform::Module _library;
    T* _object = nullptr;
};

CModuleHolder<CModuleObject>& moduleHolder1();
CModuleHolder<CModuleObject>& moduleHolder2();
CModuleHolder<CPlainModuleObject>& moduleHolder3();
CModuleHolder<CModuleObject>& moduleHolder4();

/// "Подключенные модули:\n" and the information text of every holder with a loaded library, holders 1 to 4.
std::string connectedModulesText();

}  // namespace modules
