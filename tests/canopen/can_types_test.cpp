// Text forms of identifiers, data, addresses, transmission types and PDO descriptions, and the PDO classes.
#include "canopen/can/can_types.h"

#include <sstream>

#include <gtest/gtest.h>

namespace canopen {
namespace {

template <class T>
std::string printed(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

TEST(CanText, IdentifiersAndData) {
    for (const auto& [id, text] :
         {std::pair{0x181u, "[0x181]"}, {0u, "[0x000]"}, {0x7FFu, "[0x7ff]"}, {0x1000u, "[0x1000]"}})
        EXPECT_EQ(printed(CanId(id)), text);
    CanData data;
    EXPECT_EQ(printed(data), "data:[]");
    data.len = 2;
    data.data[0] = 1;
    data.data[1] = 255;
    data.data[2] = 7;  // beyond the length: not printed
    EXPECT_EQ(printed(data), "data:[0x01 0xff ]");
}

TEST(CanText, AddressesAreHexAndEqualOnlyWithBothNumbers) {
    EXPECT_EQ(printed(CanObjAddr{0x1018, 4}), "[1018:4]");
    EXPECT_FALSE((CanObjAddr{0x1018, 4} == CanObjAddr{0x1018, 3}));
    EXPECT_TRUE((CanObjAddr{0x1018, 4} == CanObjAddr{0x1018, 4}));
}

TEST(CanText, TransmissionTypesAndTheirClasses) {
    struct Case {
        std::uint32_t type;
        const char* text;
        std::uint32_t classes;
    };
    for (const Case& c : {Case{0, "(sync)", 0x49},
                          {1, "(s:1)", 0x05},
                          {240, "(s:240)", 0x05},
                          {241, "", 0},
                          {251, "", 0},
                          {252, "(s+r)", 0x11},
                          {253, "(rtr)", 0x12},
                          {254, "(r+e)", 0x62},
                          {255, "(r+e)", 0x62}}) {
        std::ostringstream out;
        printTransmissionType(out, c.type);
        EXPECT_EQ(out.str(), c.text) << c.type;
        EXPECT_EQ(transmissionClasses(c.type), c.classes) << c.type;
    }
}

TEST(CanText, PdoDescriptions) {
    PdoInfo info{"vora", 0x1800, CanId(0x201), 10, 0.01, 0.0};
    std::ostringstream rpdo;
    printRpdoInfo(rpdo, info);
    EXPECT_EQ(rpdo.str(), "'vora                ' {1800}  [0x201] ");

    std::ostringstream tpdo;
    printTpdoInfo(tpdo, info);
    EXPECT_EQ(tpdo.str(), "'vora                ' {1800}  [0x201]  (s:a) tmi:(0.01)")
        << "the cycle count follows the stream's hexadecimal; no timer part without an event timer";

    info.transType = 255;
    info.eventTimer = 1.5;
    info.name = "a name longer than twenty";
    std::ostringstream timed;
    printTpdoInfo(timed, info);
    EXPECT_EQ(timed.str(), "'a name longer than twenty' {1800}  [0x201]  (r+e) tmi:(0.01) tmp:(1.5) ");

    // Code page 1251 bytes: "ТПДО№1", whose "О№" would read as one UTF-8 character.
    info.name = "\xD2\xCF\xC4\xCE\xB9\x31";
    std::ostringstream named;
    printRpdoInfo(named, info);
    EXPECT_EQ(named.str(), "'" + info.name + std::string(14, ' ') + "' {1800}  [0x201] ");
}

}  // namespace
}  // namespace canopen
