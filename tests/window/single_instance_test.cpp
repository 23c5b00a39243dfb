// One instance per user and the argument hand-off between two instances.
#include "shell/gui/single_instance.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <future>
#include <thread>

#include "window_fixture.h"

namespace slabkit::testing {
namespace {

QString TestLockName() { return "slabkit-test-lock-" + QString::number(::getpid()); }

TEST(SingleInstance, SecondInstanceFindsTheLockAndHandsOverOnlyLongArguments) {
    App();
    TSingleInstance first(TestLockName());
    ASSERT_TRUE(first.Acquire());
    ASSERT_TRUE(first.Listen());
    std::vector<std::string> received;
    QObject::connect(&first, &TSingleInstance::ArgumentReceived,
                     [&](const std::string& text) { received.push_back(text); });

    TSingleInstance second(TestLockName());
    EXPECT_FALSE(second.Acquire());

    // The hand-off waits for the running instance, so it runs off this thread while
    // this thread serves the running instance's events.
    auto handOff = [&](const std::string& argument) {
        auto result = std::async(std::launch::async,
                                 [&second, argument] { return second.HandOff(argument, 3000); });
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            5000));
        return result.get();
    };
    EXPECT_FALSE(handOff(""));
    EXPECT_FALSE(handOff("0123456789"));  // 10 bytes: ignored
    EXPECT_TRUE(handOff("0123456789a"));  // 11 bytes: delivered
    EXPECT_TRUE(handOff("tovix://100/5LiL6L29"));
    EXPECT_EQ(received, (std::vector<std::string>{"0123456789a", "tovix://100/5LiL6L29"}));

    first.Release();
    TSingleInstance third(TestLockName());
    EXPECT_TRUE(third.Acquire());
}

TEST(SingleInstance, HandOffWithoutARunningWindowIsLostQuietly) {
    App();
    TSingleInstance lonely(TestLockName() + "-none");
    EXPECT_FALSE(lonely.HandOff("a link longer than ten bytes", 200));
}

}  // namespace
}  // namespace slabkit::testing
