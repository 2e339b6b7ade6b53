#pragma once
/// The coach types of the consist and one coach. A coach is a plain value kept in its train's list; the train's lock
/// guards it.
#include <string>

namespace Train {

/// Type numbers 1..15; type 6 (gondola) is the default wherever a coach is made without a given type.
constexpr int kMinCoachType = 1;
constexpr int kMaxCoachType = 15;
constexpr int kDefaultCoachType = 6;
/// One conditional coach, m: the unit of the train file's and the driver's lengths.
constexpr double kConditionalCoach = 14.0;

/// Tare, kg. Type 0 and types above 15 throw kernel::Error.
double getCoachWeightByItsType(int type);
/// Length, m.
double getCoachLengthByItsType(int type);
int getCoachAxesByItsType(int type);
/// The type's name, code page 1251; empty for type 0.
std::string getCoachTypeDescriptionByItsType(int type);
/// Resistance class 0..3 of the type.
int getCoachResistanceClassByItsType(int type);

}  // namespace Train

/// One coach: type, load and flags. The length field holds metres for coaches built from the type table and
/// conditional coaches for coaches taken from the ground link's per-coach record; `lengthInMetres` resolves both.
class Coache {
public:
    Coache() = default;
    Coache(double load, int type, double length, bool overLoad, bool empty, bool hardLoad);

    double getLength() const { return m_lengthField; }
    int getType() const { return m_type; }
    bool isEmpty() const { return m_isEmpty; }
    /// Gross weight, kg: the type's tare plus the load.
    double getWeight() const;
    double getZagruzka() const { return m_zagruzka; }
    double getTare() const;
    /// Stores the load, kg; a load of 0 or less also marks the coach empty (a positive load leaves the flag).
    void setZagruzka(double load);
    /// Stores t when it is a valid type, else the default type. @return t
    int setType(int t);
    bool setEmpty(bool empty) { return m_isEmpty = empty; }
    void clearEmpty() { m_isEmpty = false; }
    /// The type's code in the regime tables; types outside 1..9 throw kernel::Error.
    int getErgType() const;
    static int getDefaultType() { return Train::kDefaultCoachType; }
    static int getMinType() { return Train::kMinCoachType; }
    static int getMaxType() { return Train::kMaxCoachType; }
    bool isZagruzkaHard() const { return m_isZagruzkaHard; }
    bool setZagruzkaHard(bool hard) { return m_isZagruzkaHard = hard; }
    void setLength(double length) { m_lengthField = length; }
    bool isOverLoad() const { return m_overLoad; }

    /// The length field is in conditional coaches (a ground-link coach).
    bool isLengthConditional() const { return m_lengthConditional; }
    void setLengthConditional(bool conditional) { m_lengthConditional = conditional; }
    /// Length, m, whatever unit the field holds.
    double lengthInMetres() const {
        return m_lengthConditional ? m_lengthField * Train::kConditionalCoach : m_lengthField;
    }

    void print(std::ostream& out, int indent) const;

private:
    int m_type = Train::kDefaultCoachType;
    double m_zagruzka = 3000.0;  // kg
    bool m_isEmpty = false;
    bool m_isZagruzkaHard = false;
    double m_lengthField = 14.0;
    bool m_overLoad = false;
    bool m_lengthConditional = false;
};
