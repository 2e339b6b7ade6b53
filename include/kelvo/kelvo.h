#pragma once
/// The host interface of libkelvo.so: everything a host process sees of the on-board system.
///
/// A host loads the library, takes the main object from `newObject` and drives the system through it and through
/// the free functions of namespace `kelvo`:
///
///     kelvo::IKelvo* system = newObject();
///     kelvo::createScreenBufferMutex();
///     kelvo::SetCanTcpPort(1, 6001);        // optional, before the start
///     system->start();                      // or kelvo::kernel_SysmProcess_startTask()
///     ...                                   // keys, screen, emulator, values
///     kelvo::destroy_kelvo();               // the shut-down; returns when it is complete
///     system->stop();                       // then returns at once
///
/// `stop` alone waits until some thread calls `destroy_kelvo`. The emulator functions may be called before the
/// start (they create the emulator); everything else is meant for the time between `start` and `destroy_kelvo`.
/// Every function runs in the caller's thread and may be called from any host thread; the operations it forwards to
/// take their own owners' locks. Nothing here catches an exception of the part it forwards to.
///
/// Texts are code page 1251 bytes. A function that returns a text takes the caller's buffer and its size in bytes
/// and writes at most size - 1 characters and a terminating zero (cut at the end when longer); size 0 writes
/// nothing. Units are SI: m, m/s, s, kg, N, V.
///
/// The value types that cross this interface belong to the parts that own them and are declared in their headers
/// (below `src/`): the screen image, the brake command, the key codes, the traction command and the dynamic speed
/// limit. On Linux the functions below are the library's exported C++ symbols, the four plain exports at the end C
/// symbols; beside them it exports only what its parts offer hosts in their own headers (the README's embedding
/// section), and hides the rest.
#include <cstdint>

#include "facades/brake.h"
#include "facades/condevs.h"
#include "facades/drivers.h"
#include "facades/ui.h"
#include "kelvo/api.h"
#include "storage/records/dyn_vel_lim.h"

namespace kelvo {

/// The main object. The library owns its one instance; the host never deletes it. The order of the three virtual
/// operations (destructor, start, stop) is part of the interface.
class KELVO_API IKelvo {
public:
    virtual ~IKelvo();
    /// Sets the time of day of the program clock to 0, starts the clock and starts the system process, which runs
    /// the start sequence on its own thread. A second call sets the time of day to 0 again and changes nothing else.
    virtual void start() = 0;
    /// Waits without limit until the system process's thread has ended and the shut-down is complete, which happens
    /// only after `destroy_kelvo` or a restart that the driver asks for from the menu (the system is then shut down
    /// and the host starts anew).
    virtual void stop() = 0;

protected:
    IKelvo();
    IKelvo(const IKelvo&) = default;
    IKelvo& operator=(const IKelvo&) = default;
};

/// The main object (the same one on every call).
KELVO_API IKelvo* obj();

// --- Start, shut-down and the driver's start key -------------------------------------------------------------------

/// As `IKelvo::start`, but the time of day is set to the computer's local time in whole seconds.
KELVO_API void kernel_SysmProcess_startTask();
/// The shut-down: stops every part in a fixed order, joins every thread, then ends the system process. Ends a start
/// sequence still under way first (also its wait for the start-up wizard and its failure loop). Returns when the
/// shut-down is complete; afterwards only `IKelvo::stop` and the reading functions are meaningful.
KELVO_API void destroy_kelvo();
/// The driver's start key: automatic driving off when it is on; otherwise the readiness check and, when it passes,
/// automatic driving on. Nothing while braking to a stop is under way. The decision is logged first.
KELVO_API void kernel_pusk();

// --- The driver's keys and screen ----------------------------------------------------------------------------------

/// Posts a key press: it becomes the user interface's pending key and wakes it. A key not yet taken is replaced.
KELVO_API void mdevs_kbd_update(ui::Key key);
/// Creates the screen image's lock ("ScreenMutex"); call it once before the first `getScreenBuffer`.
KELVO_API void createScreenBufferMutex();
/// A copy of the driver's screen image (320 blanks before the first screen output).
KELVO_API driver::Screen<20, 8> getScreenBuffer();
/// The newest message of the display unit's message frame, where refusals and switch-off causes go instead of the
/// character screen: its caption and text ("&" where the frame breaks the line) and the program time it came, s.
/// @return false before the first message or without a user interface; the outputs are then untouched
KELVO_API bool ui_getLatestMessage(char* caption, std::uint32_t captionSize, char* text, std::uint32_t textSize,
                                   double& time);

// --- The train emulator (created on first use) ---------------------------------------------------------------------

KELVO_API double getX();  ///< m, the emulated coordinate
KELVO_API double getV();  ///< m/s, the emulated speed
KELVO_API void setX(double x);
KELVO_API void setV(double v);
KELVO_API void setUcat(double volts);  ///< the emulated contact-line voltage
KELVO_API double getUcat();            ///< V
/// @param traction  receives the emulated traction force, N
/// @param others    receives the sum of the emulator's two other forces (electric and pneumatic braking), N
KELVO_API void getPartsForces(double& traction, double& others);
KELVO_API bool isTrainEmulatorActive();
/// Disconnects or connects the emulated control devices and tells their connection listeners.
KELVO_API void condevs_disconect();
KELVO_API void condevs_conect();

// --- Braking -------------------------------------------------------------------------------------------------------

/// Hands a brake command to the braking director.
KELVO_API void controlBrake_operate(brake::command& command);
/// Not `brakerDirector_isBrakingActivity`.
KELVO_API bool controlBrake_isOpFinished();
KELVO_API bool brakerDirector_isBrakingActivity();
KELVO_API bool brakerDirector_isBrakingStart();
KELVO_API bool brakerDirector_isBrakingElectroStart();
KELVO_API bool brakerDirector_isBrakingWaitForPoezdnoe();
/// s, the director's over-charge plus full release time.
KELVO_API double brakerDirector_GetZavysheniePlusFullOtpuskTime();
/// The brake-test place strategy is engaged and brake checks on the route are enabled.
KELVO_API bool control_IsBrkTestModeActive();
/// The controller's speed target: when the strategy yields none, a and b stay as they are; a target that stops the
/// train gives a = 0 and b = the train's coordinate; otherwise a = the target speed (m/s), b = its coordinate (m).
KELVO_API void controlBrake_task(double& a, double& b);
/// The braking director's status text.
KELVO_API void controlBrake_asString(char* buffer, std::uint32_t size);

// --- Speed limits, route and train ---------------------------------------------------------------------------------

/// Adds a dynamic speed limit, saves the limits after the usual delay and, with virtual coupling on, sends them to
/// the partner train. A limit with a coordinate that is not a finite number, or a speed that is negative or not a
/// finite number, is refused with a log line. The second argument is not used.
KELVO_API void addVLim(storage::vlims::DinamicVelLimElem& limit, bool unused);
/// The path of a file of the route database's directory ("..\data\" + name).
KELVO_API void storage_makeDataPath(const char* name, char* buffer, std::uint32_t size);
/// The nearest station ahead of x (m). Without one (or without a route) the outputs are the empty record: name "",
/// coordinate 0, times 0, and the result is false. @param departure, arrival  s of the day
KELVO_API bool storage_stations_findNearestForward(double x, char* name, std::uint32_t size, double& coordinate,
                                                   bool& controlPoint, double& departure, double& arrival);
KELVO_API double getTrainWeight_singletrain();           ///< kg, the own train's mass
KELVO_API std::uint32_t getCoacheCount_singletrain();    ///< coaches of the own train
KELVO_API std::uint32_t getConsistLength_singletrain();  ///< m, the consist, to the nearest metre
KELVO_API std::uint32_t getTrainLength_singletrain();    ///< m, locomotive and consist, to the nearest metre

// --- Controller and traction ---------------------------------------------------------------------------------------

/// The name of the main controller's state; empty without a controller.
KELVO_API void controller_getStateName(char* buffer, std::uint32_t size);
/// The text of the traction process's last command, as the driver sees it.
KELVO_API void tractor_getLastOperDescr(char* buffer, std::uint32_t size);
/// The English description of a traction command ("razgon", "stabilisate60 km/h", ...).
KELVO_API void getCommandStringEng(tractor::CComand command, char* buffer, std::uint32_t size);
/// For "semuprofilefraction": three lines "fracture   = ", "uklon      = ", "headOnHill = " with the profile values
/// under the train at x (m), each ended by a line feed. Any other name gives an empty text. The buffer has no size:
/// it must hold the three lines (128 bytes are enough). The second number is not used.
KELVO_API void kernel_getExtDebugInformation(const char* name, double x, double unused, char* out);

// --- Program clock -------------------------------------------------------------------------------------------------

KELVO_API double os_time();               ///< program seconds
KELVO_API double os_timer_timescale();    ///< program seconds per real second
KELVO_API void os_delay(double seconds);  ///< sleeps the calling thread for program seconds
/// Sets the clock's scale and passes it to the distributed-traction and virtual-coupling partners; a scale that is
/// not a positive number is refused (the old one stays).
KELVO_API void os_timer_setscale(double scale);
KELVO_API void os_timer_start();  ///< starts the program clock, or resumes it when stopped
KELVO_API void os_timer_stop();   ///< stops (holds) the program clock

// --- Equipment, cartridge and memory -------------------------------------------------------------------------------

/// Sets the TCP port of CAN-over-TCP channel id - 1; call before the start. @param id 1..4, any other id throws the
/// text "Invaid tcpcan id" (a `const char*`)
KELVO_API void SetCanTcpPort(int id, std::uint16_t port);
/// Hands a block of 29 bytes to the cartridge unit, which sends it on as a zero-padded 32-byte record.
KELVO_API void write29bytesToCartrige(std::uint8_t* bytes);
/// Releases a block that the library allocated for the host (the state name of `controller::getStateName_libsafe`);
/// null does nothing.
KELVO_API void destroy(void* block);

}  // namespace kelvo

// --- The main controller -------------------------------------------------------------------------------------------

namespace controller {

/// The kind of the main controller's state: always 0, with or without a controller.
KELVO_API int getStateType();
/// The name of the main controller's state (code page 1251) in a new zero-terminated block that the caller
/// releases with `kelvo::destroy`; an empty text without a main controller.
KELVO_API char* getStateName_libsafe();
/// Braking to a stop, by the controller that serves the locomotive's role: the popup "Торможение до останова",
/// automatic driving off (on a slave it stays on), the pneumatic brake's emergency command and no traction. Nothing
/// without a controller.
KELVO_API void extrim_braking();

}  // namespace controller

// --- The plain exports ---------------------------------------------------------------------------------------------
// With C names: a module holder of a host looks them up by these names ("delObject") in the loaded library.

extern "C" {
/// Does nothing.
KELVO_API void init();
/// The version text "1.0.0.0@kelvo.dll".
KELVO_API const char* dllInfo();
/// The main object, `kelvo::obj()`.
KELVO_API kelvo::IKelvo* newObject();
/// Does nothing: the main object is static and stays usable.
KELVO_API void delObject(kelvo::IKelvo* object);
}
