#include "control/NavigateController.h"

namespace Veltrano {
namespace Fenwyr {

void NavigateControllerImpl::FastVideo(Completion done) {
    VexME::ConferenceSettings settings;
    m_conference->startConference(settings, done);
}

void NavigateControllerImpl::Join(const std::string& code, Completion done) {
    VexME::ConferenceSettings settings;
    settings.code = code;
    m_conference->joinConference(settings, done);
}

void NavigateControllerImpl::Join(const std::string& number, const std::string& domain, Completion done) {
    VexME::ConferenceSettings settings;
    settings.number = number;
    settings.domain = domain;
    m_conference->startConference(settings, done);
}

}  // namespace Fenwyr
}  // namespace Veltrano
