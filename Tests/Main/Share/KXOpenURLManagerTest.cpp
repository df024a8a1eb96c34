/*
 * Checks the registry that offers an opened URL to named handlers in name order until one answers
 * true. The handlers append their names to a vector owned by the test, which shows both who was
 * asked and where the walk stopped. Each test that adds handlers uses a registry of its own, so
 * nothing leaks into the default instance.
 */
#include "Main/Share/KXOpenURLManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mirel;

namespace {
// A handler that notes its name when asked and answers as told.
KXOpenURLManager::Handler answering(bool answer, const std::string& name, std::vector<std::string>& asked)
{
    // The answer and name are copied but asked is held by reference, so the vector must live as
    // long as the handler can be called.
    return [answer, name, &asked](const std::string&) {
        asked.push_back(name);
        return answer;
    };
}
} // namespace

TEST(KXOpenURLManagerTest, AnswersWhetherAnyHandlerTookTheUrl)
{
    struct Case {
        std::vector<std::pair<std::string, bool>> handlers;
        bool expected;
        std::vector<std::string> asked;
    } cases[] = {
        {{}, false, {}},
        {{{"A", false}}, false, {"A"}},
        {{{"A", true}}, true, {"A"}},
        {{{"A", false}, {"B", true}, {"C", true}}, true, {"A", "B"}},
        {{{"B", true}, {"A", true}}, true, {"A"}}, // asked in name order, not in order of adding
    };
    for (const Case& c : cases) {
        KXOpenURLManager registry;
        std::vector<std::string> asked;
        for (const auto& [name, answer] : c.handlers)
            registry.addHandler(answering(answer, name, asked), name);
        EXPECT_EQ(registry.openURL("tencent1://auth"), c.expected);
        EXPECT_EQ(asked, c.asked);
    }
}

TEST(KXOpenURLManagerTest, ANameHoldsOneHandlerAndAnEmptyHandlerRemovesIt)
{
    KXOpenURLManager registry;
    std::vector<std::string> asked;
    registry.addHandler(answering(false, "first", asked), "QQURLHandler");
    // The same name replaces the first handler, so "first" is not asked below.
    registry.addHandler(answering(true, "second", asked), "QQURLHandler");
    EXPECT_EQ(registry.handlers().size(), 1u);
    EXPECT_TRUE(registry.openURL("x:"));
    EXPECT_EQ(asked, std::vector<std::string>{"second"});

    registry.addHandler(nullptr, "QQURLHandler");
    EXPECT_TRUE(registry.handlers().empty());
    EXPECT_FALSE(registry.openURL("x:"));
}

TEST(KXOpenURLManagerTest, AHandlerAddedDuringTheWalkIsAskedFromTheNextUrlOn)
{
    // The first walk asks A alone, although A adds B and swaps itself for A2 meanwhile. The second
    // asks A2, which declines, then B, which accepts, so the notes read A, A2, B.
    KXOpenURLManager registry;
    std::vector<std::string> asked;
    registry.addHandler(
        [&](const std::string&) {
            asked.push_back("A");
            registry.addHandler(answering(true, "B", asked), "B");
            // Replacing itself while it runs must not pull the running handler away.
            registry.addHandler(answering(false, "A2", asked), "A");
            return false;
        },
        "A");
    EXPECT_FALSE(registry.openURL("x:"));
    EXPECT_EQ(asked, std::vector<std::string>{"A"});
    EXPECT_TRUE(registry.openURL("x:"));
    EXPECT_EQ(asked, (std::vector<std::string>{"A", "A2", "B"}));
}

TEST(KXOpenURLManagerTest, TheDefaultManagerIsOneInstance)
{
    EXPECT_EQ(&KXOpenURLManager::defaultManager(), &KXOpenURLManager::defaultManager());
}
