#pragma once
/// Named parameter sets of the traction side, kept in the parameter file "_param_reg.swp", section "TractionReg":
/// the traction regulator's set (`TractionRegParams`) and the electric brake's (`ElBrakeParams`), whose key names
/// do not overlap. Values are SI and read and written by index; the names are the keys in the file.
///
/// The sets have no lock: the settings reader writes them at start-up, the service screens when staff apply or load
/// values, and the traction and brake threads read them. Each value is atomic, so a reader sees whole values, though
/// possibly a mix of old and new ones during a change. One lock keeps the file's writes apart (a load's write-back
/// the disk refused is written again on the delayed writer's thread).
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace condevs {

class NamedParams {
public:
    explicit NamedParams(std::size_t count);
    virtual ~NamedParams() = default;
    NamedParams(const NamedParams&) = delete;
    NamedParams& operator=(const NamedParams&) = delete;

    /// The key of value i; "???" for an index outside the set.
    virtual std::string paramName(int i) const = 0;

    std::size_t size() const { return _count; }
    /// 0 for an index outside the set.
    double get(int i) const;
    /// Ignored for an index outside the set.
    void set(int i, double value);

    /// Reads every value from the file's section, keeping the present value where a key is absent, then writes the
    /// file back so that it holds every key of the set. A write-back that the disk refuses does not undo the load: it
    /// is noted as a failed write of a kept file and tried again on the delayed writer until the file takes it.
    /// @return false when the file could not be read (nothing changes)
    bool load(std::string_view fileName, std::string_view section);
    /// Writes every value into the file's section, leaving its other keys as they are, and with them the keys a
    /// refused write-back still owes the file. @return false when the file could not be read or written
    bool save(std::string_view fileName, std::string_view section);

private:
    std::size_t _count;
    std::unique_ptr<std::atomic<double>[]> _values;
};

/// The parameter file and its section, shared by both sets.
inline constexpr std::string_view kParamFile = "_param_reg.swp";
inline constexpr std::string_view kParamSection = "TractionReg";

/// The traction regulator's parameters. Only the three limits are read by the system; the others are kept for the
/// regulator coefficient editor.
class TractionRegParams final : public NamedParams {
public:
    enum Index : int {
        cDeltaUp = 0,
        cDeltaDown,
        cDerivMax,
        cTRazvrt,
        cKExp,
        cIarmExit,
        cKVTotal,
        cKIarmTotal,
        cKIarmStart,
        cKUdTotal,
        cKFtTotal,
        cKDVTotal,
        cKFt,
        cIarmMax,  ///< A, the largest armature current
        cUdMax,
        cFtMax,    ///< N, the largest traction force of the locomotive
        cUBAUMax,  ///< A, the largest set-point
        kCount
    };
    TractionRegParams();
    std::string paramName(int i) const override;
    /// Writes the default of every value that has one; cIarmExit keeps its value.
    void setDefaults();

    double operator[](Index i) const { return get(i); }
};

/// The electric brake's parameters; their defaults apply until staff load the file on the service screen.
class ElBrakeParams final : public NamedParams {
public:
    enum Index : int {
        FtMin = 0,  ///< N
        FtSt,       ///< N
        FtDown,     ///< N
        FtPT,       ///< N
        T_PT,       ///< s
        IarmMin,    ///< A
        IarmMax,
        IarmStart,
        IarmDown,
        IarmUp,
        IarmPT,
        IfldMin,
        IfldStart,
        IfldMax,
        V_S_SP,  ///< m/s
        V_SP_P,
        V_ZONE,
        V_MIN,
        V_MAX,
        kCount
    };
    ElBrakeParams();
    std::string paramName(int i) const override;

    double operator[](Index i) const { return get(i); }
};

TractionRegParams& tractionRegParams();
ElBrakeParams& elBrakeParams();

/// The start-up load of the traction regulator's set: defaults, then the parameter file, then cUBAUMax held at
/// 1200 A at most.
void loadTractionRegParams();

}  // namespace condevs
