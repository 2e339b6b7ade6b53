/*
 * Writes a route part to text, reads it back and compares the fields, including those the part
 * file does not carry in full. A second test covers the text form of an empty string on its own.
 */
#include "storage/route/cont_part.h"

#include <sstream>

#include <gtest/gtest.h>

#include "storage/forms/text_codec.h"

namespace storage {
namespace {

TEST(ContPart, APartFileReadsBackWithItsIdOnTheDescriptor) {
    CContPart part;
    part.id = 7;
    part.chuProfiles.add(CProfilChunk(0, 120));
    part.m_secVelLimits.add(CVelLim(0, 1000, 60 / 3.6, 0));
    part.m_spoSvetofors.add(CSvetofor(900, 0, 4, "Ч2"));
    CStationTemp station;
    station.Id = 12;
    station.setBeginCoord(450);
    part.m_spoStations.push_back(station);
    part.m_spoTrGenerSAUTs.add(CTrGenerSAUT(300, 3, 44, 2, 1, 5));
    // The descriptor is given id 0, so the 7 expected on it after reading has to come from the
    // part's own id.
    part.m_ContPartDescr = SContPartDescr(0, 0, 1, 1, 1000, 2, 1);
    std::stringstream text;
    part.print(text);
    CContPart back;
    back.scan(text);
    ASSERT_TRUE(text);
    EXPECT_EQ(back.id, 7);
    EXPECT_EQ(back.m_ContPartDescr.id(), 7);
    EXPECT_EQ(back.chuProfiles[0].getU(), 120);
    EXPECT_EQ(back.m_spoSvetofors[0].getName(), "Ч2");
    ASSERT_EQ(back.m_spoStations.size(), 1u);
    EXPECT_EQ(back.m_spoStations[0].Id, 12);
    EXPECT_EQ(back.m_spoStations[0].beginCoord(), 450.0);
    // The part file keeps a generator's type only.
    EXPECT_EQ(back.m_spoTrGenerSAUTs[0].getTrGenType(), 5);
    // The generator number is not in the file, so it reads back as -1.
    EXPECT_EQ(back.m_spoTrGenerSAUTs[0].getGenNum(), -1);
    EXPECT_EQ(back.m_ContPartDescr.endKmPiket().Format(), "2.1");
}

TEST(ContPart, AnEmptyNameIsALengthAndATab) {
    std::ostringstream out;
    printString(out, "");
    EXPECT_EQ(out.str(), "0\t");
    // The tab closes the empty name, so the 5 after it must remain a separate field. The old
    // content of the name has to be replaced even though no characters follow.
    std::istringstream in("0\t5");
    std::string name = "old";
    int next = 0;
    scanString(in, name);
    in >> next;
    EXPECT_EQ(name, "");
    EXPECT_EQ(next, 5);
}

}  // namespace
}  // namespace storage
