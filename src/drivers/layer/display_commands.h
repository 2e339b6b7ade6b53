#pragma once
/// The commands that the cab display, the sound object and the service screens hand to the driver layer: heap
/// objects whose ownership passes to the driver function that takes them, told apart by their type code.
#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace driver {

class CDisplayCmd {
public:
    enum Type : std::int32_t { Vfd = 0, Ks = 1, Adsp = 2 };

    explicit CDisplayCmd(Type type) : _type(type) {}
    virtual ~CDisplayCmd() = default;
    /// Writes the command's name or text.
    virtual void describe(std::ostream& out) const = 0;
    Type type() const { return _type; }

private:
    Type _type;
};

/// A frame of the 20 x 8 cab display (160 characters, then 160 attribute bytes) or only a brightness.
class VfdCommand final : public CDisplayCmd {
public:
    static constexpr std::size_t kFrameSize = 320;
    using FrameBytes = std::array<std::uint8_t, kFrameSize>;

    /// A frame; the brightness limited to 0..1.
    VfdCommand(const FrameBytes& frame, double brightness);
    /// Only a brightness: the frame is 320 blanks.
    explicit VfdCommand(double brightness);

    void describe(std::ostream& out) const override { out << "VfdCommand"; }
    bool isBlank() const { return _blank != 0; }
    const FrameBytes& frame() const { return _frame; }
    const std::uint8_t* text() const { return _frame.data(); }
    const std::uint8_t* attributes() const { return _frame.data() + kFrameSize / 2; }
    double brightness() const { return _brightness; }

private:
    std::int32_t _blank;
    FrameBytes _frame;
    double _brightness;
};

/// A test command for the BDU output module.
class KsCommand final : public CDisplayCmd {
public:
    enum Kind : std::int32_t { Toggle = 0, Rolling = 1, RollingNext = 2, Rolling2 = 3, Relay = 4 };

    /// Kinds 0, 1, 3 and 4; any other throws kernel::Error "KsCommand(createTestCmd)".
    static std::unique_ptr<KsCommand> createTestCmd(std::int32_t kind, double value);

    void describe(std::ostream& out) const override { out << static_cast<std::string>(*this); }
    /// The command's text; an unknown kind throws kernel::Error "KsCommand::operator string(): incorrect type".
    explicit operator std::string() const;
    std::int32_t kind() const { return _kind; }
    double value() const { return _value; }

private:
    KsCommand(std::int32_t kind, double value) : CDisplayCmd(Ks), _kind(kind), _value(value) {}
    std::int32_t _kind;
    double _value;
};

/// A sound message for the cab unit.
class Adsp_command final : public CDisplayCmd {
public:
    Adsp_command(std::uint16_t sound, std::uint8_t volume) : CDisplayCmd(Adsp), _sound(sound), _volume(volume) {}
    void describe(std::ostream& out) const override { out << "Adsp_command"; }
    std::uint16_t sound() const { return _sound; }
    std::uint8_t volume() const { return _volume; }

private:
    std::uint16_t _sound;
    std::uint8_t _volume;
};

/// Copies a frame into the host's screen image and, once the layer is ready, shows it on the cab unit; a
/// brightness-only command changes neither.
void sendDisplayCommand(std::unique_ptr<VfdCommand> command);
/// Plays the sound on the cab unit once the layer is ready; a null command is ignored.
void sendSoundCommand(std::unique_ptr<Adsp_command> command);
/// Carries out a test command of the BDU output module. @return true when it was carried out
bool SendCommand(std::unique_ptr<KsCommand> command);

}  // namespace driver
