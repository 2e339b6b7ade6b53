#pragma once
/// The train's locomotive: its wheel diameters, and its mass and length, which follow the system-wide number of
/// locomotive sections that the controller keeps. The train's lock guards it.
#include <array>
#include <compare>
#include <cstdint>
#include <iosfwd>
#include <string>

/// The identity of a locomotive, as distributed traction exchanges it.
struct LocoIdent {
    std::uint8_t seriesCode = 0;
    int locoType = 0;
    int locoNumber = 0;
    int sectionNumber = 0;

    /// Ordered by series, then type, then number, then section.
    friend auto operator<=>(const LocoIdent&, const LocoIdent&) = default;
};

class CLocomotiv {
public:
    static constexpr double kSectionMass = 96000.0;   // kg
    static constexpr double kSectionLength = 17.502;  // m
    static constexpr double kDefaultBandage = 1.24;   // m
    static constexpr std::uint8_t kOwnSeriesCode = 5;

    CLocomotiv() { setDefaultBandages(); }

    /// The controller's section count, at least 1.
    static int sections();
    double getWeight() const;  ///< kg
    double getLength() const;  ///< m
    /// The locomotive of another train (virtual coupling): two sections.
    static constexpr double twoSectionWeight() { return 2 * kSectionMass; }
    static constexpr double twoSectionLength() { return 2 * kSectionLength; }
    void setDefaultBandages() { m_bandage.fill(kDefaultBandage); }
    /// The first entry is section 1's tyre diameter, the second section 2's.
    const std::array<double, 8>& bandages() const { return m_bandage; }
    /// @param section  1 or 2 (any other value counts as 1)  @param diameter  m
    void setSectionBandage(int section, double diameter) { m_bandage[section == 2 ? 1 : 0] = diameter; }

    static std::uint8_t getSeriesCode() { return kOwnSeriesCode; }
    /// The own locomotive's identity from the kernel's settings.
    static void getIdent(LocoIdent& ident);
    /// The locomotive's name, code page 1251, e.g. "ВЛ80Т-005".
    static std::string makeName(const LocoIdent& ident);
    static void printName(std::ostream& out, const LocoIdent& ident);

    void print(std::ostream& out) const;

private:
    std::array<double, 8> m_bandage{};  // m
};
