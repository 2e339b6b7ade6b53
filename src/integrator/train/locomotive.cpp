/*
 * Answers what the own locomotive weighs and measures from the controller's section count, and
 * turns a locomotive's identity into a readable name. Mass and length are worked out on each call,
 * so a changed count shows at once and nothing needs refreshing. A name is joined from three
 * parts: series text, padded number and section suffix. The two helpers for the first and last
 * part switch on the series code, so a new series has to be considered in both.
 */
#include "integrator/train/locomotive.h"

#include <algorithm>
#include <ostream>

#include "facades/controller.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/util/cp1251.h"

int CLocomotiv::sections() {
    // A section count of 0 or less from the settings would zero the mass and make motor indexes negative.
    return std::max(1, controller::amountLocoSections());
}

// Two sections give 2 × 96000 = 192000 kg.
double CLocomotiv::getWeight() const {
    return sections() * kSectionMass;
}

double CLocomotiv::getLength() const {
    return sections() * kSectionLength;
}

// Series code is the class constant, while type, number and section are read from the settings at
// the time of the call.
void CLocomotiv::getIdent(LocoIdent& ident) {
    ident.seriesCode = kOwnSeriesCode;
    ident.locoType = kernel::getLocoType();
    ident.locoNumber = kernel::getLocoNumber();
    ident.sectionNumber = kernel::getSectNumber();
}

namespace {

std::string seriesText(const LocoIdent& id) {
    switch (id.seriesCode) {
        case 0:
            return "????\x2d";
        case 1:
            return std::string(id.locoType == 153 || id.locoType == 997 ? "ВЛ11М-"_cp : "ВЛ11-"_cp);
        case 2:
            return std::string(id.locoType == 138 || id.locoType == 996 ? "ВЛ10У-"_cp : "ВЛ10-"_cp);
        case 3:
            switch (id.locoType) {
                case 225:
                    return std::string("ВЛ80К-"_cp);
                case 226:
                    return std::string("ВЛ80Т-"_cp);
                case 233:
                    return std::string("ВЛ80Р-"_cp);
                default:
                    return std::string("ВЛ80С-"_cp);
            }
        case 4:
            return std::string("ВЛ85-"_cp);
        case 5:
            return id.locoType == 222 ? "2ZI5D" : id.locoType == 254 ? std::string("2ЕЛ5-"_cp) : "3ZI5D";
        case 6:
            return "KZ8A-";
        case 7:
            return std::string("2ЭС5-"_cp);
        case 8:
            return std::string("2ЭС6-"_cp);
        case 9:
            return std::string(id.locoType == 120 ? "2ЕЛ4-"_cp : "2ЭС4К"_cp);
        default:
            return "(" + std::to_string(id.seriesCode) + ") ";
    }
}

// Series without a section mark get an empty suffix, so their names end with the number.
std::string sectionSuffix(const LocoIdent& id) {
    if (id.seriesCode == 8) {
        switch (id.sectionNumber) {
            case 0:
                return "_";
            case 1:
                return std::string("А"_cp);
            case 2:
                return std::string("Б"_cp);
            default:
                return "?";
        }
    }
    if (id.seriesCode == 5 || id.seriesCode == 6 || id.seriesCode == 7 || id.seriesCode == 9) {
        switch (id.sectionNumber) {
            case 0:
                return "__";
            case 1:
                return "-1";
            case 2:
                return "-2";
            default:
                return "-?";
        }
    }
    return {};
}

}  // namespace

std::string CLocomotiv::makeName(const LocoIdent& ident) {
    std::string number = std::to_string(ident.locoNumber);
    if (ident.locoNumber == 0)
        number = "???";
    else if (number.size() < 3)
        number.insert(0, 3 - number.size(), '0');
    return seriesText(ident) + number + sectionSuffix(ident);
}

void CLocomotiv::printName(std::ostream& out, const LocoIdent& ident) {
    out << makeName(ident);
}

void CLocomotiv::print(std::ostream& out) const {
    // The 96 is kSectionMass in tonnes, so the two must change together.
    out << "[CLocomotiv] m_weight=" << sections() * 96 << "(ts)\t m_length=" << getLength() << "(m)\t m_bandage=[\t";
    for (const double d : m_bandage) out << d * 1000.0 << "(mm)\t";
    out << "]" << '\n';
}
