/*
 * Leaves texts, messages and an exception in an Observer from the test's task and checks what its
 * own thread prints after start. The stores are filled before the start, so a single pass has to
 * print them all in a fixed order.
 */
#include "kernel/util/observer.h"

#include <sstream>

#include "kernel/time/clock.h"
#include "support/fixture.h"

namespace {

using ObserverTest = kelvo::test::Fixture;

TEST_F(ObserverTest, PrintsWhatOtherThreadsLeaveWithHeadingsAndLosses) {
    std::ostringstream out;
    Observer observer("Observer", out, 2, 0, 7);
    observer.addText("plain one");
    observer.addMessage("m1");
    observer.addMessage("m2");
    // The store holds two messages, so m3 is dropped and counted as the one lost record.
    observer.addMessage("m3");
    observer.addException("boom");
    observer.start();
    os::delay(0.1);
    EXPECT_EQ(out.str(),
              "plain one\n"
              "#### Message(s) passed by Observer:\nm1\nm2\nWarning: buffer was overflowed, 1 record(s) are lost\n"
              "#### An Exception was catched by Obserer. Stop program, please. ####\nboom\n");
    out.str("");
    observer.addText("later");
    os::delay(0.1);
    EXPECT_EQ(out.str(), "later\n");  // the stores were emptied
    observer.stop();
    EXPECT_TRUE(observer.join(1.0));
}

}  // namespace
