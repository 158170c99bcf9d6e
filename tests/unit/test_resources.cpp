// The resource registry behind FindResource.
#include <gtest/gtest.h>

#include "resources.h"

using namespace vcl;

namespace {

// The tests compare the address of this array, not its contents: a lookup must hand back the
// registered pointer itself.
const uint8_t kForm[] = {'T', 'P', 'F', '0'};
const uint8_t kIcon[] = {0, 0, 1, 0};

// Registered the way generated resource objects do it: before main().
struct TStaticRegistration {
    // Runs during static initialization, so the registry must already be usable then, whatever
    // order the program's other static objects are constructed in.
    TStaticRegistration() {
        RegisterResource({"TESTFORM", "RCDATA", 0x0416, kForm, sizeof kForm});
        // Stored in mixed case and looked up in capitals, so case has to be ignored on the
        // registered side too.
        RegisterResource({"TestIcon", "GROUP_ICON", 0x0416, kIcon, sizeof kIcon});
    }
} registration;

}  // namespace

TEST(Resources, FindsByNameInAnyCase) {
    for (const char* name : {"TESTFORM", "testform", "TestForm"}) {
        const TResource* res = FindResource(name, rt::RCDATA);
        ASSERT_NE(res, nullptr) << name;
        EXPECT_EQ(res->data, kForm);
        EXPECT_EQ(res->size, sizeof kForm);
        EXPECT_EQ(res->language, 0x0416);
    }
    ASSERT_NE(FindResource("TESTICON", rt::GROUP_ICON), nullptr);
    EXPECT_EQ(FindResource("TESTICON", rt::GROUP_ICON)->data, kIcon);
}

TEST(Resources, MissesOtherNamesAndTypes) {
    // One letter more and one letter less than a registered name: a match on a prefix is not
    // enough.
    EXPECT_EQ(FindResource("TESTFORMX", rt::RCDATA), nullptr);
    EXPECT_EQ(FindResource("TESTFOR", rt::RCDATA), nullptr);
    EXPECT_EQ(FindResource("TESTFORM", rt::ICON), nullptr);
    EXPECT_EQ(FindResource("", rt::RCDATA), nullptr);
}

TEST(Resources, HiddenUntilShown) {
    HideResource("testform");
    EXPECT_EQ(FindResource("TESTFORM", rt::RCDATA), nullptr);
    EXPECT_NE(FindResource("TESTICON", rt::GROUP_ICON), nullptr);  // only the named one
    // Hiding outlasts the test, so the form must be shown again for other tests that look it up.
    ShowResource("TestForm");
    EXPECT_NE(FindResource("TESTFORM", rt::RCDATA), nullptr);
}

TEST(Resources, EarlierResultsStayValidAsMoreRegister) {
    const TResource* first = FindResource("TESTFORM", rt::RCDATA);
    ASSERT_NE(first, nullptr);
    static const uint8_t extra[] = {1};
    // Enough additions to make a growing array move its elements, which would leave `first`
    // dangling.
    for (int i = 0; i < 100; ++i) RegisterResource({"LATER", "RCDATA", 0x0416, extra, 1});
    EXPECT_EQ(first->data, kForm);
    EXPECT_EQ(FindResource("TESTFORM", rt::RCDATA), first);
}
