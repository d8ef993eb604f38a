#include "view/comp/FlatVideoBoxImpl.h"

#include "view/widget/VideoRenderImpl.h"

namespace Veltrano {
namespace Fenwyr {

FlatVideoBoxImpl::FlatVideoBoxImpl() = default;
FlatVideoBoxImpl::~FlatVideoBoxImpl() = default;
void FlatVideoBoxImpl::SetRender(VideoRender*) {}
VideoRender* FlatVideoBoxImpl::GetRender() const { return m_render; }
void FlatVideoBoxImpl::SetSpeaker(const std::string&) {}
void FlatVideoBoxImpl::SetLabel(const wxString&) {}
void FlatVideoBoxImpl::RefreshLabel() {}
void FlatVideoBoxImpl::ShowRenderer() {}
void FlatVideoBoxImpl::PostCreation() {}

}  // namespace Fenwyr
}  // namespace Veltrano
