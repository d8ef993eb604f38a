#pragma once

#include <string>

#include "VexMediaEngine.h"

namespace Veltrano {
namespace Fenwyr {

// Asks the engine to start an instant meeting or to join one. The completion reaches
// the engine unchanged and runs on an engine thread.
class NavigateController {
public:
    using Completion = VexME::JoinCompletion;

    virtual ~NavigateController() = default;
    // An instant meeting.
    virtual void FastVideo(Completion done) = 0;
    // Join by invitation code.
    virtual void Join(const std::string& code, Completion done) = 0;
    // Start or join the meeting of this number in this domain.
    virtual void Join(const std::string& number, const std::string& domain, Completion done) = 0;
};

class NavigateControllerImpl : public NavigateController {
public:
    explicit NavigateControllerImpl(VexME::VexConferenceManagerI* conference) : m_conference(conference) {}
    ~NavigateControllerImpl() override = default;

    void FastVideo(Completion done) override;
    void Join(const std::string& code, Completion done) override;
    void Join(const std::string& number, const std::string& domain, Completion done) override;

private:
    VexME::VexConferenceManagerI* m_conference;  // the engine's, outlives the controller
};

}  // namespace Fenwyr
}  // namespace Veltrano
