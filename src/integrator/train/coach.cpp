/*
 * Keeps the fixed properties of each coach type in one table and lets a coach object derive its
 * weight and codes from them. The object stores its type number and load, and asks the Train
 * functions for the tare each time, so a new type takes effect at once. Those functions check the
 * number and throw on one the table does not cover.
 */
#include "integrator/train/coach.h"

#include <array>
#include <ostream>

#include "kernel/error.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/printable.h"

namespace Train {
namespace {

struct TypeRow {
    double tare;    // t
    double length;  // m
    int axles;
    int resistanceClass;
    std::string_view name;
};

// The type number is the index, so the order of the rows must not change. Row 0 stands for no type
// and has only zeros and an empty name.
const std::array<TypeRow, kMaxCoachType + 1> kTypes = {{
    {0, 0, 0, 0, ""},
    {50, 25, 4, 2, "пассажирский"_cp},
    {23, 15, 4, 3, "крытый вагон"_cp},
    {29, 12, 4, 3, "думпкар"_cp},
    {21, 15, 4, 3, "платформа"_cp},
    {24, 12, 4, 3, "цистерна"_cp},
    {22, 14, 4, 3, "полувагон"_cp},
    {51, 19, 8, 1, "цистерна"_cp},
    {45, 20, 4, 3, "рефрижератор"_cp},
    {23, 12, 4, 3, "хоппер"_cp},
    {40, 25, 6, 0, "платформа"_cp},
    {37, 16, 6, 0, "цистерна"_cp},
    {63, 25, 6, 0, "рефвагон"_cp},
    {32, 17, 6, 0, "полувагон"_cp},
    {68, 25, 8, 1, "рефвагон"_cp},
    {46, 20, 8, 1, "полувагон"_cp},
}};

// Type 0 passes only when the caller allows it, as the description does; elsewhere its zeros would
// enter the train's figures as a real coach.
const TypeRow& row(int type, const char* refusal, bool allowZero = false) {
    if (type > kMaxCoachType || type < 0 || (type == 0 && !allowZero)) throw kernel::Error(refusal);
    return kTypes[static_cast<std::size_t>(type)];
}

}  // namespace

double getCoachWeightByItsType(int type) {
    // The table holds tonnes and the callers get kilograms: type 1 gives 50000.
    return row(type, "Train::getCoachWeightByItsType vagon type number too lage").tare * 1000.0;
}
double getCoachLengthByItsType(int type) {
    return row(type, "Train::getCoachLengthByItsType vagon type number too lage").length;
}
int getCoachAxesByItsType(int type) {
    return row(type, "Train::getCoachAxesByItsType vagon type number too lage").axles;
}
std::string getCoachTypeDescriptionByItsType(int type) {
    return std::string(row(type, "Train::getCoachTypeDescriptionByItsType vagon type number too lage", true).name);
}
int getCoachResistanceClassByItsType(int type) {
    return row(type, "Train::getCoachWeightByItsType vagon type number too lage").resistanceClass;
}

}  // namespace Train

Coache::Coache(double load, int type, double length, bool overLoad, bool empty, bool hardLoad)
    : m_type(type),
      m_zagruzka(load),
      m_isEmpty(empty),
      m_isZagruzkaHard(hardLoad),
      m_lengthField(length),
      m_overLoad(overLoad) {}

double Coache::getWeight() const {
    // The load is added unconverted, so it must be in kilograms like the tare.
    return getTare() + m_zagruzka;
}

double Coache::getTare() const {
    return Train::getCoachWeightByItsType(m_type);
}

void Coache::setZagruzka(double load) {
    m_zagruzka = load;
    if (load <= 0.0) m_isEmpty = true;
}

int Coache::setType(int t) {
    // An unknown number is replaced by the default type, yet the return value is the number passed
    // in; comparing it with the stored type shows a replacement.
    m_type = t >= Train::kMinCoachType && t <= Train::kMaxCoachType ? t : Train::kDefaultCoachType;
    return t;
}

int Coache::getErgType() const {
    // Indexed by type, with slot 0 as a filler that the check below keeps out of reach. Types
    // above 9 have no code and throw, although the table of types accepts them.
    static constexpr std::array<int, 10> kErg = {0, 4, 2, 3, 1, 16, 1, 13, 17, 3};
    if (m_type < 1 || m_type > 9) throw kernel::Error("Coache::getErgType: invalid m_type");
    return kErg[static_cast<std::size_t>(m_type)];
}

void Coache::print(std::ostream& out, int indent) const {
    out << "[CCoache] = " << '\n';
    printable::tab(out, indent + 1);
    // The value printed as m_weight is the tare in tonnes, without the load, and the length comes
    // from the type table, not from the length given to the constructor.
    out << " m_weight=" << getTare() / 1000.0 << "\t m_length=" << Train::getCoachLengthByItsType(m_type)
        << "\t m_zagruzka=" << m_zagruzka / 1000.0 << "\t m_type=" << m_type << (m_isEmpty ? "poroznij" : "gruzonij")
        << (m_isZagruzkaHard ? "ZagruzkaHard" : "ZagruzkaSoft") << '\n';
}
