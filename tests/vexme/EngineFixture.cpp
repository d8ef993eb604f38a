/*
 * Records callbacks as text for tests to inspect, and brings a simulated engine up and down around
 * each test. Callbacks go through add(), which stores them under one mutex and wakes waiters; the
 * test thread blocks in waitFor() or reads copies. SetUp must run before Start, which needs conf
 * and the registered recorder. Start leaves the record empty, so a test sees only what comes after
 * it.
 */
#include "EngineFixture.h"

#include <chrono>

namespace VexMETest {

void Recorder::add(const std::string& name, const std::string& args) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(Event{name, args, std::this_thread::get_id()});
    }
    m_cv.notify_all();
}

bool Recorder::waitFor(const std::string& name, const std::string& args, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate runs before any waiting, so an event already recorded counts; call clear()
    // first to wait for a new one. Returns false on timeout.
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const auto& e : m_events) {
            if (e.name == name && (args.empty() || e.args == args)) return true;
        }
        return false;
    });
}

std::vector<Event> Recorder::events() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Hands out a copy, so names() and count() loop without the lock. They must not hold it
    // themselves: the mutex is not recursive.
    return m_events;
}

std::vector<std::string> Recorder::names() {
    std::vector<std::string> out;
    for (const auto& e : events()) out.push_back(e.name);
    return out;
}

int Recorder::count(const std::string& name) {
    int n = 0;
    for (const auto& e : events()) n += e.name == name;
    return n;
}

void Recorder::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
}

void Recorder::onMembers(const std::vector<VexME::Member>& members) {
    std::string args;
    // A trailing * marks the local member: local a and remote b give "a*,b".
    for (const auto& m : members) args += (args.empty() ? "" : ",") + m.uid + (m.local ? "*" : "");
    add("onMembers", args);
}

void Recorder::onConferenceUpdated(const VexME::ConferenceStatus& s) {
    add("onConferenceUpdated", std::to_string(s.viewState) + " " + s.ownerUid);
}

void Recorder::onRoleChanged(const std::vector<VexME::RoleArguments>& changes) {
    std::string args;
    for (const auto& r : changes) args += (args.empty() ? "" : ",") + r.uid + "=" + std::to_string(r.role);
    add("onRoleChanged", args);
}

void Recorder::onOptionsChanged(int64_t, const std::string&, const std::map<std::string, bool>& options) {
    std::string args;
    // The map iterates in key order, so the text does not depend on insertion order, as in
    // "a=1,b=0".
    for (const auto& kv : options)
        args += (args.empty() ? "" : ",") + kv.first + "=" + (kv.second ? "1" : "0");
    add("onOptionsChanged", args);
}

void Recorder::onDisconnect(VexME::NetworkType type, const std::string&) {
    add("onDisconnect", std::to_string(type));
    // Runs between the two records with the mutex free, so a test can wait for onDisconnect while
    // the hook holds the callback; the .end record shows that the hook returned.
    if (duringDisconnect) duringDisconnect();
    add("onDisconnect.end", std::to_string(type));
}

void Recorder::onAudioMute(const std::string& uid, VexME::MuteReason r, const std::string& from,
                           const std::string&) {
    add("onAudioMute", uid + " " + std::to_string(r) + " " + from);
}

void Recorder::onAudioUnmute(const std::string& uid, VexME::MuteReason r, const std::string& from,
                             const std::string&) {
    add("onAudioUnmute", uid + " " + std::to_string(r) + " " + from);
}

void Recorder::onMicrophoneDeviceData(const VexME::AudioDataContext& d) {
    add("onMicrophoneDeviceData", std::to_string(d.level));
}

void Recorder::onActiveAudiosChanged(const std::vector<std::string>& uids) {
    std::string args;
    for (const auto& u : uids) args += (args.empty() ? "" : ",") + u;
    add("onActiveAudiosChanged", args);
}

void Recorder::onActiveVideoFirstFrameRender(uint32_t tag) {
    add("onActiveVideoFirstFrameRender", std::to_string(tag));
}

void Recorder::onActiveVideoUserChanged(uint32_t tag, const std::string& uid) {
    add("onActiveVideoUserChanged", std::to_string(tag) + " " + uid);
}

void Recorder::onDesktopShareEnabled(const std::string& uid, bool on) {
    add("onDesktopShareEnabled", uid + (on ? " 1" : " 0"));
}

void EngineTest::SetUp() {
    engine = VexME::VexMediaEngineI::create();
    ASSERT_TRUE(engine);
    VexME::Sim::reset();
    VexME::Sim::setDefaultDelay(5);
    conf = engine->getConferenceManager();
    // rec is a fixture member, so it outlives the engine reference that TearDown drops.
    conf->setObserver(&rec);
    conf->getAudioManager()->setObserver(&rec);
    conf->getVideoManager()->setObserver(&rec);
    conf->getDesktopManager()->setObserver(&rec);
}

void EngineTest::TearDown() {
    engine.reset();
    VexME::VexMediaEngineI::destroy();
}

void EngineTest::Start(bool host) {
    VexME::ConferenceSettings settings;
    if (!host) settings.code = "87654321";
    auto done = [](VexME::Result) {};
    host ? conf->startConference(settings, done) : conf->joinConference(settings, done);
    ASSERT_TRUE(rec.waitFor("onMembers"));
    // Callbacks still in flight have to land before the clear, or they would show up in the test's
    // own record.
    ASSERT_TRUE(VexME::Sim::waitIdle());
    rec.clear();
    VexME::Sim::clearCalls();
}

}  // namespace VexMETest
