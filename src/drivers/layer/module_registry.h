#pragma once
/// The units' module descriptors and the registry through which the service screens ask a unit, by name, for a text
/// print of its state. Descriptors are added only while the driver layer builds its units; later queries come from
/// the user interface. The lock makes a query during a late addition safe.
#include <string>
#include <vector>

#include "kernel/sync/mutex.h"

namespace canopen {
class ICanopen;
}

namespace driver {

class IModuleDescriptor {
public:
    virtual ~IModuleDescriptor() = default;
    virtual std::string name() = 0;
    virtual std::string print(std::string selector) = 0;
};

/// A descriptor whose name and print the unit gives; it also holds the unit's link.
class ModuleDescriptorBase : public IModuleDescriptor {
public:
    explicit ModuleDescriptorBase(canopen::ICanopen* link = nullptr) : _link(link) {}
    std::string name() final { return moduleName(); }
    std::string print(std::string selector) final { return modulePrint(selector); }

protected:
    virtual std::string moduleName() = 0;
    virtual std::string modulePrint(const std::string& selector) = 0;
    canopen::ICanopen* _link;
};

class ModuleRegistry {
public:
    static ModuleRegistry& instance();

    void add(IModuleDescriptor* descriptor);
    /// The print of the last registered descriptor of that name; "нет модуля:" and the name without one.
    std::string query(const std::string& name, const std::string& selector);

private:
    os::CMutex _lock{"ModuleRegistry"};
    std::vector<IModuleDescriptor*> _descriptors;
};

/// `ModuleRegistry::query` of the registry.
std::string moduleInfo(const std::string& name, const std::string& selector);

}  // namespace driver
