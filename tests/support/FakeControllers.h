#pragma once

// Recording stand-ins of the controllers, for views and flows tested without the
// engine. Header only: a test program that includes them links the control area.

#include <string>
#include <utility>
#include <vector>

#include "control/MeetingController.h"
#include "control/NavigateController.h"
#include "control/NotificationAgent.h"
#include "util/Config.h"

namespace Veltrano {
namespace Test {

// One call: the operation's name and its text arguments.
struct ControllerCall {
    std::string op;
    std::vector<std::string> args;
};

// The calls a recording controller saw, each with the completion a test can answer.
template <class Completion>
struct ControllerCallLog {
    std::vector<ControllerCall> calls;
    std::vector<Completion> completions;  // parallel to calls

protected:
    void Record(const char* op, std::vector<std::string> args, Completion done) {
        calls.push_back({op, std::move(args)});
        completions.push_back(std::move(done));
    }
};

// Records every call and keeps each completion so that a test can answer it.
class RecordingMeetingController : public Fenwyr::MeetingController,
                                   public ControllerCallLog<Fenwyr::MeetingController::Completion> {
public:
    void Mute(Completion done) override { Record("Mute", {}, done); }
    void MuteAll(Completion done, bool mute, bool allowSelfUnmute) override {
        Record("MuteAll", {mute ? "1" : "0", allowSelfUnmute ? "1" : "0"}, done);
    }
    void Demute(Completion done) override { Record("Demute", {}, done); }
    void Mute(const std::string& uid, Completion done) override { Record("Mute", {uid}, done); }
    void Demute(const std::string& uid, Completion done) override { Record("Demute", {uid}, done); }
    void MuteVideo(Completion done) override { Record("MuteVideo", {}, done); }
    void DemuteVideo(Completion done) override { Record("DemuteVideo", {}, done); }
    void MuteVideo(const std::string& uid, Completion done) override { Record("MuteVideo", {uid}, done); }
    void DemuteVideo(const std::string& uid, Completion done) override { Record("DemuteVideo", {uid}, done); }
    void Hangup(Completion done) override { Record("Hangup", {}, done); }
    void End(Completion done) override { Record("End", {}, done); }
    void HandOver(const std::string& uid, Completion done) override { Record("HandOver", {uid}, done); }
    void HandUp(Completion done) override { Record("HandUp", {}, done); }
    void StartSharing(Completion done) override { Record("StartSharing", {}, done); }
    void StopSharing(Completion done) override { Record("StopSharing", {}, done); }
    void EnterWhiteBoard(Completion done) override { Record("EnterWhiteBoard", {}, done); }
    void ExitWhiteBoard(Completion done) override { Record("ExitWhiteBoard", {}, done); }
    void StartOverlayComment(Completion done) override { Record("StartOverlayComment", {}, done); }
    void StopOverlayComment(Completion done) override { Record("StopOverlayComment", {}, done); }
    int32_t GetMeetingViewMode() override { return viewMode; }

    int32_t viewMode = 1;
};

class RecordingNavigateController : public Fenwyr::NavigateController,
                                    public ControllerCallLog<Fenwyr::NavigateController::Completion> {
public:
    void FastVideo(Completion done) override { Record("FastVideo", {}, done); }
    void Join(const std::string& code, Completion done) override { Record("Join", {code}, done); }
    void Join(const std::string& number, const std::string& domain, Completion done) override {
        Record("Join", {number, domain}, done);
    }
};

// A notification agent that records, at each state report, the "MeetingStatus" the
// configuration file holds then (what a real report would send).
class RecordingAgent : public Fenwyr::NotificationAgentI {
public:
    void registerObserver(Fenwyr::ServiceNoticeObserver*) override {}
    void unregisterObserver(Fenwyr::ServiceNoticeObserver*) override {}
    void setupSocket(std::string, std::string, std::string) override {}
    void openSocket(std::string, Params) override {}
    void connectNsp(std::string, Params) override {}
    void closeSocket() override {}
    void syncState() override {
        Fenwyr::ConfigFile config;
        reports.push_back(config.ReadLong(Fenwyr::ConfigAttr::MEETING_STATUS, 0));
    }
    int socketStatus() const override { return 0; }

    std::vector<long> reports;  // GUI thread only
};

}  // namespace Test
}  // namespace Veltrano
