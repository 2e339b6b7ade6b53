#include "drivers/layer/module_registry.h"

#include "kernel/sync/lock.h"
#include "kernel/util/cp1251.h"

namespace driver {

ModuleRegistry& ModuleRegistry::instance() {
    static ModuleRegistry registry;
    return registry;
}

void ModuleRegistry::add(IModuleDescriptor* descriptor) {
    os::Lock lock(_lock);
    _descriptors.push_back(descriptor);
}

std::string ModuleRegistry::query(const std::string& name, const std::string& selector) {
    std::vector<IModuleDescriptor*> descriptors;
    {
        os::Lock lock(_lock);
        descriptors = _descriptors;
    }
    std::string result = std::string("нет модуля:"_cp) + name;
    // Every match answers in turn, so of several descriptors with one name the last registered one holds.
    for (IModuleDescriptor* descriptor : descriptors)
        if (descriptor->name() == name) result = descriptor->print(selector);
    return result;
}

std::string moduleInfo(const std::string& name, const std::string& selector) {
    return ModuleRegistry::instance().query(name, selector);
}

}  // namespace driver
