#pragma once
/// How the currents of a traction motor become its tractive force: a built-in magnetisation table gives the flux
/// coefficient for a field and an armature current, and the force is the armature current times that coefficient
/// times a fixed factor. In traction the field is in series with the armature unless a field-weakening stage lowers
/// it; in electric braking the two currents are set apart. Forces are newtons per motor, currents amperes.
///
/// Pure functions over constant data, except the two look-up tables, which are built once on first use; a caller
/// that arrives during the build waits for it. Any thread.
#include <array>

namespace condevs {

/// The field current as a share of the armature current at the field-weakening stages 0 to 3.
inline constexpr std::array<double, 4> fieldRatio = {0.98, 0.74, 0.57, 0.48};

/// The flux coefficient of an armature and a field current, interpolated in both. -1.0 when a current is out of the
/// table (Ib 0..900 A, Ia 0..1200 A), -2.0 or -3.0 when a cell that the interpolation needs has no value.
double fluxIab(int Ia, int Ib);
/// The flux coefficient of the series field, Ia = Ib = I (0..1200 A); -1.0, -2.0 or -3.0 as `fluxIab`.
double fluxSeries(int I);

/// The force of the series field at I amperes, clamped to 0..1200 A, from a table built on first use.
double ItoF(int I);

/// The force of an armature and a field current; 0 where the table has no flux value.
/// @param cached  look the force up in the table of whole amperes (currents rounded, Ia clamped to 0..1200 A and Ib
///                to 0..900 A) instead of interpolating for the given currents
double IabtoF(double Ia, double Ib, bool cached);
/// `IabtoF` with the cache as the traction regulator's "Flags" say (bit 0x80, on by default).
double IabtoF(double Ia, double Ib);

/// The traction regulator's highest force per motor at a speed, N: the speed curve of the field-weakening stage.
/// @param kmh       km/h
/// @param stage     field-weakening stage
/// @param curveBAtFullField  use the curve of the weakened field also at stage 0 ("Flags" bit 0x8)
int tractionForceLimit(double kmh, int stage, bool curveBAtFullField);

}  // namespace condevs
