#pragma once
/// The user PDOs through which the unit drivers exchange their CAN data as whole typed values: a `CUserTpdo<T>`
/// puts a T into its TPDO, a `CUserRpdo<T>` reads a T out of its RPDO and tells the unit drivers when one has
/// arrived. T is a plain record of 1 to 8 bytes laid out as the PDO's data bytes; on initialisation the PDO's size in
/// the dictionary must equal sizeof(T).
///
/// Threads: listeners run on the CAN receive thread, set and get on the callers'; the bytes are as consistent as the
/// driver's PDO operations make them. The received event may be waited on by any thread.
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <type_traits>

#include "canopen/node/icanopen.h"
#include "canopen/pdo/cano_pdo.h"
#include "kernel/sync/event.h"

namespace canopen {

class CUserPdo {
public:
    CUserPdo(std::uint32_t commIndex, std::uint32_t subIndex, std::string name, ICanopen* driver)
        : _name(std::move(name)), _driver(driver), _address{commIndex, subIndex} {}
    CUserPdo(const CUserPdo&) = delete;
    CUserPdo& operator=(const CUserPdo&) = delete;

    virtual bool isTpdo() const = 0;
    /// The PDO's description and a newline; the stream is flushed.
    virtual std::ostream& print(std::ostream& out) = 0;
    virtual PdoInfo info() = 0;
    /// Binds to the PDO (`driver` replaces the stored one when given) and checks its size.
    virtual void init(ICanopen* driver) = 0;

    const std::string& name() const { return _name; }
    const CanObjAddr& address() const { return _address; }
    ICanopen* driver() const { return _driver; }

protected:
    ~CUserPdo() = default;
    /// Throws "CUserPdo not initialized!" before `init`.
    static void _requireInitialised(bool initialised);

    std::string _name;
    ICanopen* _driver;
    CanObjAddr _address;
};

class CUserTpdoBase : public CUserPdo {
public:
    using CUserPdo::CUserPdo;
    virtual ~CUserTpdoBase() = default;

    bool isTpdo() const override { return true; }
    std::ostream& print(std::ostream& out) override;
    PdoInfo info() override;
    bool isInitialised() const { return _initialised; }

protected:
    /// Binds; then checks the TPDO's size against `expected` with the report of a mismatch.
    void _init(ICanopen* driver, std::int32_t expected);
    /// Hands the bytes to the TPDO with an immediate transmit decision.
    void _set(const void* bytes, CTPdo::SentCallback callback);

    bool _initialised = false;
    std::int32_t _size = -1;  ///< -1 until a size check has passed
};

class CUserRpdoBase : public CUserPdo {
public:
    CUserRpdoBase(std::uint32_t commIndex, std::uint32_t subIndex, std::string name, ICanopen* driver);
    /// Unsubscribes from the driver also when `init` never ran; never throws.
    virtual ~CUserRpdoBase();

    bool isTpdo() const override { return false; }
    std::ostream& print(std::ostream& out) override;
    PdoInfo info() override;
    bool isInitialised() const { return _initialised; }

    /// The unit drivers that are told of each reception, each once.
    CListenerList& listeners() { return _listeners; }
    /// Set at the first reception and never cleared here.
    os::CEvent& received() { return _received; }

protected:
    void _init(ICanopen* driver, std::int32_t expected);
    void _get(void* bytes);

    bool _initialised = false;
    std::int32_t _size = -1;

private:
    class ReceiveHandler final : public IPdoListener {
    public:
        explicit ReceiveHandler(CUserRpdoBase& owner) : _owner(owner) {}
        void onPdo(const CanObjAddr*) override;

    private:
        CUserRpdoBase& _owner;
    };

    ReceiveHandler _receiveHandler{*this};
    CListenerList _listeners;
    os::CEvent _received{false, "UserRpdoReceived"};
};

template <class T>
class CUserTpdo final : public CUserTpdoBase {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) >= 1 && sizeof(T) <= CPdo::kMaxSize);

public:
    using CUserTpdoBase::CUserTpdoBase;
    void init(ICanopen* driver = nullptr) override { _init(driver, static_cast<std::int32_t>(sizeof(T))); }
    void set(const T& value, CTPdo::SentCallback callback = nullptr) { _set(&value, callback); }
};

template <class T>
class CUserRpdo final : public CUserRpdoBase {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) >= 1 && sizeof(T) <= CPdo::kMaxSize);

public:
    using CUserRpdoBase::CUserRpdoBase;
    void init(ICanopen* driver = nullptr) override { _init(driver, static_cast<std::int32_t>(sizeof(T))); }
    T get() {
        T value{};
        _get(&value);
        return value;
    }
};

}  // namespace canopen
