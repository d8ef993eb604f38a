/*
 * Checks how SIOEventRegistry binds a topic to one typed event, finds it again and notifies it,
 * with no connection or server involved. The tests compare shared pointers to tell which event the
 * registry holds for a topic and argument type. The last two bring in threads: one races two binds
 * for the same topic, the other unbinds from inside a running listener.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <Poco/Delegate.h>

#include "socketio/SIOEventRegistry.h"

namespace {

using StringEvent = SIOEventRegistry::Event<std::string>;
using ArgsEvent = SIOEventRegistry::Event<SIOEventArgs>;

}  // namespace

TEST(SIOEventRegistry, FirstBoundEventStays) {
    SIOEventRegistry registry;
    auto first = std::make_shared<ArgsEvent>();
    auto second = std::make_shared<ArgsEvent>();
    EXPECT_TRUE(registry.bindEvent<SIOEventArgs>("push", first));
    EXPECT_FALSE(registry.bindEvent<SIOEventArgs>("push", second));
    EXPECT_EQ(registry.findEventByTopic<SIOEventArgs>("push"), first);

    // Unbinding frees the topic for another event. An unknown topic, or a second unbindAllEvent on
    // an empty registry, must be tolerated.
    registry.unbindEvent("push");
    registry.unbindEvent("never bound");
    EXPECT_EQ(registry.findEventByTopic<SIOEventArgs>("push"), nullptr);
    EXPECT_TRUE(registry.bindEvent<SIOEventArgs>("push", second));
    registry.unbindAllEvent();
    registry.unbindAllEvent();
    EXPECT_EQ(registry.findEventByTopic<SIOEventArgs>("push"), nullptr);
}

TEST(SIOEventRegistry, LookupIsTypedAndExact) {
    SIOEventRegistry registry;
    auto connect = std::make_shared<StringEvent>();
    ASSERT_TRUE(registry.bindEvent<std::string>("connect", connect));
    // The connection's own topics take only their own argument type...
    EXPECT_FALSE(registry.bindEvent<SIOEventArgs>("close", std::make_shared<ArgsEvent>()));
    EXPECT_FALSE(registry.bindEvent<std::string>("reconnect", std::make_shared<StringEvent>()));
    // ...user topics only argument lists...
    EXPECT_FALSE(registry.bindEvent<std::string>("push", std::make_shared<StringEvent>()));
    // ...and a lookup with another type finds nothing.
    EXPECT_EQ(registry.findEventByTopic<SIOEventArgs>("connect"), nullptr);
    EXPECT_EQ(registry.findEventByTopic<std::string>("connect"), connect);
    // Case and surrounding blanks count, so these near misses are neither found nor reserved.
    for (const std::string topic : {"Connect", "connect ", " connect", "CONNECT"}) {
        EXPECT_EQ(registry.findEventByTopic<std::string>(topic), nullptr) << topic;
        EXPECT_FALSE(SIOTopic::IsReserved(topic)) << topic;
    }
    // "connect" is bound, but to a string event, so notifying it with an argument list reaches
    // nothing and returns false.
    SIOEventArgs args;
    EXPECT_FALSE(registry.notify(std::string("connect"), args));
}

TEST(SIOEventRegistry, ConcurrentBindsLeaveOneEvent) {
    // A single round could pass by lucky timing; each round races on a fresh registry.
    for (int round = 0; round < 50; ++round) {
        SIOEventRegistry registry;
        std::atomic<int> bound{0};
        std::vector<std::shared_ptr<ArgsEvent>> events{std::make_shared<ArgsEvent>(),
                                                       std::make_shared<ArgsEvent>()};
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i) {
            threads.emplace_back(
                [&, i] { bound += registry.bindEvent<SIOEventArgs>("push", events[i]) ? 1 : 0; });
        }
        for (auto& t : threads) {
            t.join();
        }
        // Exactly one bind may succeed. Which thread wins is open, so either pointer is accepted
        // below.
        ASSERT_EQ(bound, 1);
        const auto found = registry.findEventByTopic<SIOEventArgs>("push");
        EXPECT_TRUE(found == events[0] || found == events[1]);
    }
}

TEST(SIOEventRegistry, NotifiesOutsideItsLockSoListenersMayRebind) {
    SIOEventRegistry registry;
    // This local pointer keeps the event alive when the listener unbinds it in the middle of its
    // own notification.
    auto event = std::make_shared<ArgsEvent>();
    registry.bindEvent<SIOEventArgs>("push", event);
    struct Target {
        SIOEventRegistry* registry;
        const void* sender = nullptr;
        void On(const void* s, SIOEventArgs&) {
            sender = s;
            // Would deadlock against a non-recursive lock held during notify from another thread.
            std::thread([this] { registry->unbindEvent("push"); }).join();
        }
    } target{&registry};
    *event += Poco::Delegate<Target, SIOEventArgs, true>(&target, &Target::On);
    SIOEventArgs args;
    EXPECT_TRUE(registry.notify(std::string("push"), args));
    // The sender starts as null, so this also proves that the listener ran.
    EXPECT_EQ(target.sender, &registry);
    EXPECT_EQ(registry.findEventByTopic<SIOEventArgs>("push"), nullptr);
}
