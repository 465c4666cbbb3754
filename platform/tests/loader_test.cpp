/*
 * Checks that createComponent uses a factory registered in this process for a library name before
 * trying to load that library, that a load that cannot be done gives a null component, a negative
 * result and an error text, and that splitCommandLine follows the Windows quoting rules.
 */
#include <gtest/gtest.h>

#include "common/interfaces.h"
#include "platform/launcher.h"
#include "platform/loader.h"

namespace {

struct Dummy : pellux::IComponent {};

TEST(Loader, InProcessFactoriesComeFirst) {
    platform::registerFactory("libdummy.so", [] { return new Dummy(); });
    auto created = platform::createComponent("libdummy.so");
    ASSERT_NE(created.component, nullptr);
    EXPECT_EQ(created.result, 0);
    delete created.component;

    // Registering the same name again replaces the factory, and a factory that returns null makes
    // the result negative instead of 0.
    platform::registerFactory("libdummy.so", [] { return nullptr; });
    created = platform::createComponent("libdummy.so");
    EXPECT_EQ(created.component, nullptr);
    EXPECT_LT(created.result, 0);
    platform::clearFactories();
}

TEST(Loader, MissingLibraryIsAFailureNotACrash) {
    auto created = platform::createComponent("libnothere.so");
    EXPECT_EQ(created.component, nullptr);
    EXPECT_LT(created.result, 0);
    EXPECT_FALSE(created.error.empty());
}

TEST(Launcher, SplitsByTheWindowsCommandLineRules) {
    struct Case {
        const char* text;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"a b  c", {"a", "b", "c"}},
        {"\"with space\" x", {"with space", "x"}},
        {"a\\\\b \\\"q\\\"", {"a\\\\b", "\"q\""}},
        {"\"\"", {""}},
        {"pre\"mid dle\"post", {"premid dlepost"}},
        {"\"a\\\\\" b", {"a\\", "b"}},
        {"; rm -rf / $(x) `y`", {";", "rm", "-rf", "/", "$(x)", "`y`"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::splitCommandLine(c.text), c.args) << c.text;
}

}  // namespace
