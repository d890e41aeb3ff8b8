/*
 * Runs fix_link over a table of links. The text from the first "=mm_" up to the next "&" or the
 * end becomes pid, and the value of unionId becomes uid. Markers match only in that letter case,
 * and an empty pid or uid leaves its part alone.
 */
#include "settings/fix_link.h"

#include <gtest/gtest.h>

using namespace hh;

namespace {
struct Case {
    const char* name;
    const char* link;
    const char* pid;
    const char* uid;
    const char* expected;
};

// "mm twice" shows that only the first occurrence changes; "empty value" shows that a marker with
// nothing after it still gets the new value.
const Case kCases[] = {
    {"both empty", "http://x/?a=mm_1_2&unionId=5&z=1", "", "", "http://x/?a=mm_1_2&unionId=5&z=1"},
    {"no marker", "http://x/item?id=7", "mm_9", "77", "http://x/item?id=7"},
    {"mm followed by more", "http://x/?pid=mm_1_2_3&b=2", "mm_9", "", "http://x/?pid=mm_9&b=2"},
    {"mm to the end", "http://x/?pid=mm_1_2_3", "mm_9", "", "http://x/?pid=mm_9"},
    {"mm twice", "http://x/?p=mm_1&q=mm_2", "mm_9", "", "http://x/?p=mm_9&q=mm_2"},
    {"any key before mm", "http://x/?ali_trackid=mm_1&x", "mm_9", "", "http://x/?ali_trackid=mm_9&x"},
    {"union followed by more", "http://x/?unionId=5&to=y", "", "77", "http://x/?unionId=77&to=y"},
    {"union to the end is replaced", "http://x/?to=y&unionId=5", "", "77", "http://x/?to=y&unionId=77"},
    {"case of markers", "http://x/?p=MM_1&unionid=5&z", "mm_9", "77", "http://x/?p=MM_1&unionid=5&z"},
    {"upper =MM_", "http://x/?p=MM_1", "mm_9", "77", "http://x/?p=MM_1"},
    {"both markers", "http://x/?pid=mm_1&unionId=5&z=1", "mm_9", "77", "http://x/?pid=mm_9&unionId=77&z=1"},
    {"empty pid leaves its value", "http://x/?pid=mm_1&unionId=5&z=1", "", "77", "http://x/?pid=mm_1&unionId=77&z=1"},
    {"empty union leaves its value", "http://x/?pid=mm_1&unionId=5&z=1", "mm_9", "", "http://x/?pid=mm_9&unionId=5&z=1"},
    {"empty value", "http://x/?pid=mm_&unionId=&z", "mm_9", "77", "http://x/?pid=mm_9&unionId=77&z"},
};
} // namespace

// Each failure is tagged with its case name.
TEST(FixLink, RewritesAsTheRulesSay)
{
    for (const Case& c : kCases)
        EXPECT_EQ(fix_link(c.link, c.pid, c.uid), QString(c.expected)) << c.name;
}
