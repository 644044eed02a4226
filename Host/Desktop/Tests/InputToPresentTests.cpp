#include <gtest/gtest.h>
#include <vector>
#include "Host/Desktop/InputToPresent.h"

using host::desktop::InputToPresent;

// A frame's events wait for the present that frame asks for, not for one still in flight from
// the frame before; a frame that asks for none (paused) leaves them to the next present; a
// present that answers a later request settles every note before it.
TEST(InputToPresent, EachEventIsMeasuredToThePresentOfTheFrameThatDeliveredIt)
{
    InputToPresent delays;
    delays.Delivered(5, {1.0, 1.25}); // frame A will ask for present 5
    delays.Presented(4, 1.5);         // the frame before A's, still in flight at A's sampling
    EXPECT_TRUE(delays.GetDelays().empty());
    delays.Presented(5, 2.0);
    EXPECT_EQ(delays.GetDelays(), (std::vector<float>{1.0f, 0.75f}));

    delays.Delivered(6, {3.0}); // a frame that presents nothing
    delays.Delivered(6, {3.5}); // nor does the next
    delays.Delivered(7, {4.0});
    delays.Presented(6, 4.5);
    EXPECT_EQ(delays.GetDelays(), (std::vector<float>{1.0f, 0.75f, 1.5f, 1.0f}));
    delays.Presented(8, 5.0); // a later request's present settles what is left
    EXPECT_EQ(delays.GetDelays(), (std::vector<float>{1.0f, 0.75f, 1.5f, 1.0f, 1.0f}));
    delays.Presented(9, 6.0);
    EXPECT_EQ(delays.GetDelays().size(), 5u) << "no event left to measure";
}
