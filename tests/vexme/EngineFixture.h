// A created stand-in engine per test, with an observer that records every callback it gets
// (name, arguments as text, thread) and lets a test wait for one.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VexMESim.h"

namespace VexMETest {

struct Event {
    std::string name;
    std::string args;
    std::thread::id thread;
};

class Recorder : public VexME::VexConferenceManagerObserver,
                 public VexME::VexAudioManagerObserver,
                 public VexME::VexVideoManagerObserver,
                 public VexME::VexDesktopManagerObserver {
public:
    void add(const std::string& name, const std::string& args = std::string());
    // Waits until an event of that name (and, when given, those arguments) has arrived.
    bool waitFor(const std::string& name, const std::string& args = std::string(), int timeoutMs = 3000);
    std::vector<Event> events();
    std::vector<std::string> names();
    int count(const std::string& name);
    void clear();

    void onMembers(const std::vector<VexME::Member>& members) override;
    void onConferenceUpdated(const VexME::ConferenceStatus& s) override;
    void onUserJoin(const VexME::Member& m) override { add("onUserJoin", m.uid + " " + m.displayName); }
    void onUserLeave(const std::string& uid) override { add("onUserLeave", uid); }
    void onKickOut(const std::string& uid) override { add("onKickOut", uid); }
    void onDismiss() override { add("onDismiss"); }
    void onRoleChanged(const std::vector<VexME::RoleArguments>& changes) override;
    void onOptionsChanged(int64_t, const std::string&, const std::map<std::string, bool>& options) override;
    void onDisconnect(VexME::NetworkType type, const std::string&) override;
    void onAudioMute(const std::string& uid, VexME::MuteReason r, const std::string& from,
                     const std::string&) override;
    void onAudioUnmute(const std::string& uid, VexME::MuteReason r, const std::string& from,
                       const std::string&) override;
    void onRejectUnmute(int64_t, const std::string& uid) override { add("onRejectUnmute", uid); }
    void onMicrophoneDeviceData(const VexME::AudioDataContext& d) override;
    void onAudioFilePlayEnd() override { add("onAudioFilePlayEnd"); }
    void onActiveAudiosChanged(const std::vector<std::string>& uids) override;
    void onVideoFirstFrameRender(const std::string& uid) override { add("onVideoFirstFrameRender", uid); }
    void onActiveVideoFirstFrameRender(uint32_t tag) override;
    void onActiveVideoUserChanged(uint32_t tag, const std::string& uid) override;
    void onDesktopShareEnabled(const std::string& uid, bool on) override;

    // Called inside onDisconnect, on the engine thread (tests use it to hold a callback).
    std::function<void()> duringDisconnect;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Event> m_events;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts (or joins by code) a meeting and waits for its member list.
    void Start(bool host = true);

    std::shared_ptr<VexME::VexMediaEngineI> engine;
    VexME::VexConferenceManagerI* conf = nullptr;
    Recorder rec;
};

}  // namespace VexMETest
