/*
 * Checks three things. A copied Generation compares equal to its source until the source is
 * renewed, and the renewed text then matches a version-4 UUID pattern. Neither renewals nor
 * freshly built Generations repeat a text. A callable guarded by a Lifetime stops having any
 * effect once that Lifetime is destroyed.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "core/Generation.h"
#include "core/Lifetime.h"

using tessary::core::Generation;
using tessary::core::Lifetime;

TEST(Generation, RenewGivesADifferentUUIDAndCopiesCompareEqualUntilThen) {
    Generation generation;
    const Generation started = generation;
    EXPECT_EQ(started, generation);
    generation.renew();
    EXPECT_NE(started, generation);

    static const std::regex uuid(
        "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(generation.text(), uuid)) << generation.text();
}

TEST(Generation, IndependentGenerationsNeverCollide) {
    std::set<std::string> seen;
    Generation generation;
    for (int i = 0; i < 1000; ++i) {
        // insert reports false in second on a repeat, so all 2000 texts from the two streams must
        // differ.
        EXPECT_TRUE(seen.insert(generation.text()).second);
        EXPECT_TRUE(seen.insert(Generation().text()).second);
        generation.renew();
    }
}

TEST(Lifetime, GuardedCallablesStopOnceTheOwnerIsGone) {
    int calls = 0;
    std::function<void(int)> callback;
    {
        Lifetime lifetime;
        callback = lifetime.guard([&](int by) { calls += by; });
        callback(2);
        EXPECT_EQ(calls, 2);
    }
    // The Lifetime ended with the block, so this call must leave calls at 2.
    callback(5);
    EXPECT_EQ(calls, 2);
}
