// Loadable modules through the dynamic loader, and the environment: the same on both back ends.
#include <cstdlib>
#include <dlfcn.h>

#include "platform/files.h"
#include "platform/misc.h"

namespace platform {

// The object owns at most one loader handle: `load` closes the old one before opening the next,
// and destruction closes the last.
Module::~Module() {
    unload();
}

bool Module::load(std::string_view path) {
    unload();
    // RTLD_NOW makes an unresolved function fail here, not at its first call.
    _handle = dlopen(fs::hostPath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (_handle == nullptr) {
        const char* text = dlerror();
        _error = text ? text : "cannot load module";
        return false;
    }
    // Also drops an error the `unload` above may have left.
    _error.clear();
    return true;
}

void* Module::symbol(std::string_view name) const {
    if (_handle == nullptr) return nullptr;
    return dlsym(_handle, std::string(name).c_str());
}

void Module::unload() {
    if (_handle == nullptr) return;
    if (dlclose(_handle) != 0) {
        const char* text = dlerror();
        _error = text ? text : "cannot unload module";
    }
    // Forgotten even when `dlclose` fails, so that no later call closes it again.
    _handle = nullptr;
}

std::string Module::error() const {
    return _error;
}

std::optional<std::string> environment(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    // Copied, since a later change of the environment may invalidate the pointer.
    return std::string(value);
}

}  // namespace platform
