#pragma once
/// One train: the locomotive, the coaches from the locomotive backwards, the consist as entered or received, and
/// what the motion and brake models derive from it (mass, running resistance, brake coefficients). Screens, the
/// ground link, distributed traction, the delayed writer and the forecasts call it on their own threads; `_lock`
/// guards every field and is the innermost lock of the model. Listeners are told outside the lock.
#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "facades/integrator.h"
#include "integrator/train/coach.h"
#include "integrator/train/locomotive.h"
#include "kernel/sync/mutex.h"
#include "kernel/util/listener_list.h"

/// A characteristic given by points: speeds, forces and the indexes of its break points.
struct CCharPoints {
    std::vector<double> m_pFPoints;
    std::vector<double> m_pVPoints;
    std::vector<int> m_pNumUglPoints;

    int CountPoints() const { return static_cast<int>(m_pVPoints.size()); }
    int CountUglPoints() const { return static_cast<int>(m_pNumUglPoints.size()); }
    void set(int count, int breakCount, const double* forces, const double* speeds, const int* breaks);
    void assign(const CCharPoints& other) { *this = other; }
    void print(std::ostream& out, int indent) const;
    /// The built-in characteristics that trains of kind 0 and 1 take on load.
    static const CCharPoints& builtInTG();
    static const CCharPoints& builtInTM();
};

/// A coach as the ground link's per-coach record delivers it.
struct SimCoachEntry {
    int type = 0;
    double weight = 0.0;  ///< t, gross
    double length = 0.0;  ///< conditional coaches
    bool empty = false;
    bool overLoad = false;
};

class CTrain {
public:
    using ITrainListener = integrator::ITrainListener;

    /// Most coaches a consist may have: the weight curve and the distributed-traction records hold at most 255.
    static constexpr int kMaxCoaches = 255;

    explicit CTrain(std::string fileName);
    CTrain(const CTrain&) = delete;
    CTrain& operator=(const CTrain&) = delete;

    // The consist. Everything that changes it ends in a recalculation.
    CLocomotiv getLoco() const;
    /// The tyre diameter of locomotive section 1 or 2, m.
    void setLocoBandage(int section, double diameter);
    int getCoachCount() const;
    /// A copy of coach i; false when i is outside the coaches.
    bool getCoach(int i, Coache& coach) const;
    std::vector<Coache> coaches() const;
    void addCoach(double load, int type);
    void clampCoachRange(int& a, int& b) const;
    void setCoachesType(int from, int to, int type);
    void setCoachesEmpty(int from, int to, bool empty);
    /// Changes coach i through `change` under the train's lock; false (and nothing changed) when i is outside the
    /// coaches. Nothing is saved or recalculated: the caller's `ReInit` does that.
    bool changeCoach(int i, const std::function<void(Coache&)>& change);
    /// The composition type: 0 loaded, 1 empty wagons, 2 empty tank wagons.
    void setTrainType(int type);
    /// The source of the consist last logged by `logParamSource` (1 ... 8; 0 before any).
    int paramSource() const;
    double getMass() const;        ///< kg
    double getLength() const;      ///< m, locomotive and consist
    double consistLength() const;  ///< m
    double consistWeight() const;  ///< kg
    int getUslVagonCount() const;
    int getVansBrakeOut() const;
    int getAxes() const;
    int trainType() const;
    int kind() const;
    double A1() const;
    double A2() const;
    double A3() const;
    double brakeLoadCoef() const;
    double brakedShare() const;
    double brakeCoef() const;
    CCharPoints TG() const;
    CCharPoints TM() const;
    void setWholeTrainUsl(unsigned char usl);
    unsigned char wholeTrainUsl() const;
    void setSimSyncPending(bool pending);
    bool simSyncPending() const;

    void recalc(bool redistribute);
    void distributeZagruzka(double consistWeight);
    /// Removes every coach and sets the wheel diameters back, then recalculates without redistribution. The declared
    /// consist (weight, length, axles, coaches with cut-out brakes, type) stays: the next entry or load starts from it.
    void reset();
    void addListener(ITrainListener* listener);
    void removeListener(ITrainListener* listener);

    /// Why a train file's text is not taken: the cause and the line (from 1) where reading stopped.
    struct FileRefusal {
        std::string cause;
        int line = 0;
    };
    /// Whether a train file's text would be refused, and why. A text without the version line is refused too.
    static std::optional<FileRefusal> checkText(const std::string& text);

    // Sources of the consist and saving.
    /// Reads the train file. A missing file gives the defaults; a refused one gives them too, and is noted as a
    /// damaged file (kernel/files/file_faults.h) for the driver to be told, until a save writes a train over it.
    bool load(int kind);
    /// As `load`, from the text of a train file (nothing: no file).
    bool loadText(int kind, const std::optional<std::string>& text);
    /// Why the last load refused the file; nothing when it took it, found none, or a save has since replaced it.
    std::optional<FileRefusal> refusal() const;
    bool save();
    void ensureCovers(const CTrain& own);
    bool ReInit();
    bool ReInit(int coaches, int uslLength, int weightT, int coachType, int brakesOut, int axles, bool force);
    void logParamSource(int code);
    bool loadWholeTrainSim();
    bool loadMasterTrainSim();
    /// Takes the received coaches (with `ownCount` only as many of the first as the train has now); nothing is
    /// saved. @return false (the consist unchanged) when the received record cannot be taken
    bool loadSimCoaches(bool ownCount);
    /// A slave takes the last received coaches, as many as it has, and saves. @return false as `loadSimCoaches`
    bool LoadingInSlaveTrainOnlyParamCoaches();
    bool tryLoadSlaveTrainSimSynchron();

    const std::string& fileName() const { return m_fileName; }
    /// The file text of the present consist.
    std::string fileText() const;
    void print(std::ostream& out, int indent) const;

private:
    /// Holds the train's lock for a scope; the outermost release tells the listeners of a save made inside it, so
    /// that no listener runs under the lock.
    class Held {
    public:
        explicit Held(const CTrain& train) : _train(train) { _train._lock.lock(); }
        ~Held() {
            _train._lock.unlock();
            if (!_train._lock.isHeldByCurrentThread() && _train._notifyPending.exchange(false)) _train._notify();
        }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        const CTrain& _train;
    };

    template <class Change>
    void _changeCoaches(int from, int to, Change&& change);
    void _recalc(bool redistribute);
    void _distribute(double consistWeight);
    void _setDefaults();
    /// Logs the refusal of the train file, notes the file as damaged and keeps the refusal.
    void _refuse(const FileRefusal& refusal);
    bool _readBody(std::istream& in);
    void _setTypeCoaches(int count, int type, double load, double length);
    void _notify() const;
    std::string _fileText() const;
    bool _loadSimCoaches(bool ownCount, const std::optional<std::vector<SimCoachEntry>>& entries);
    static Coache _coachOf(const SimCoachEntry& entry);
    void _sumFromCoaches();
    bool _tryLoadSlave();

    mutable os::CMutex _lock{"CTrain::mxSynchroCTrain"};
    os::CMutex _saveLock{"CTrain::save"};
    mutable util::ListenerList<ITrainListener> _listeners;
    mutable std::atomic<bool> _notifyPending{false};
    std::uint64_t _savedGeneration = 0;    // guarded by `_lock`: the texts taken for saving
    std::uint64_t _writtenGeneration = 0;  // guarded by `_saveLock`: the text last written

    std::string m_fileName;
    CLocomotiv m_loco;
    std::vector<Coache> m_coaches;
    double m_A1 = 0.0, m_A2 = 0.0, m_A3 = 0.0;
    double m_consistLength = 0.0;  // m
    double m_consistWeight = 0.0;  // kg
    CCharPoints m_TG, m_TM;
    int m_vansBrakeOut = 0;
    int m_axes = 0;
    double m_brakeLoadCoef = 1.0;
    double m_brakedShare = 1.0;
    double m_brakeCoef = 1.0;
    int m_trainType = 0;
    int m_kind = 0;
    int m_paramSource = 0;
    std::optional<FileRefusal> m_refusal;
    double m_mass = 0.0;  // kg
    unsigned char m_wholeTrainUsl = 0;
    bool m_simSyncPending = false;
};

namespace integrator::train {
/// The own train ("Train.dat").
CTrain& single();
/// The coupled train of distributed traction ("TrainRT.dat").
CTrain& rt();
/// The coupled train while this locomotive is the distributed-traction master, else the own train.
CTrain& main();
}  // namespace integrator::train
