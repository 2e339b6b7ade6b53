// The speed-limit list windows.
#include "ui/route/limit_list_screen.h"

#include <gtest/gtest.h>

#include "storage/current/route_db.h"
#include "ui/train/train_fixture.h"

namespace {

using kelvo::test::RouteScreens;
using storage::test::kmh;
using storage::test::kShift;
using util::cp1251::fromUtf8;

// Fixes the maximum at 80 km/h, because a limit is listed or dropped by its gap to that figure.
class LimitList : public RouteScreens {
protected:
    void SetUp() override {
        RouteScreens::SetUp();
        ASSERT_TRUE(storage::vlims::setMaxVLim(kmh(80)));
    }
};

TEST_F(LimitList, OnlyLimitsMoreThanOneKmhBelowTheMaximumAreListedWithTheirSpanAndKind) {
    using storage::vlims::elem;
    // The gaps to 80 km/h are 40, 1, 1.5 and 60, so only the 79 km/h entry, exactly one below,
    // drops out. Rows keep this order and are not sorted by position.
    std::vector<elem> limits = {
        {.begin = kShift + 4000, .end = kShift + 6000, .type = 0, .vel = kmh(40)},
        {.begin = kShift + 100, .end = kShift + 900, .type = 2, .vel = kmh(79)},
        {.begin = kShift + 1200, .end = kShift + 1650, .type = 1, .vel = kmh(78.5)},
        {.begin = 1e9, .end = kShift + 2000, .type = 7, .vel = kmh(20)},
    };
    ui::CDynVlimListScr screen([&limits] { return limits; }, fromUtf8("ограничения..."), 59, ui::kDriverMode);
    // Positions print as kilometre and picket, both counted from one: 1650 m gives 2.7. The begin
    // of 1e9 gives xxx.xx.
    EXPECT_EQ(screen.getText(), " 5.1    :7.1    =40\n" + std::string(15, ' ') + fromUtf8("общ") + "\n" +
                                    " 2.3    :2.7    =78.5\n" + std::string(15, ' ') + fromUtf8("прж") + "\n" +
                                    " xxx.xx :3.1    =20\n" + std::string(15, ' ') + "???\n");
    // The lambda captures the vector by reference, so the same window reads the changed list on
    // its next getText().
    limits.resize(1);
    limits[0].vel = kmh(79.5);
    EXPECT_EQ(screen.getText(), "");
}

}  // namespace
