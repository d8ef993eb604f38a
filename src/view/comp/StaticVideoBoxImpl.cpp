#include "view/comp/StaticVideoBoxImpl.h"

#include "view/widget/VideoRenderImpl.h"

namespace Veltrano {
namespace Fenwyr {

StaticVideoBoxImpl::StaticVideoBoxImpl() = default;
StaticVideoBoxImpl::~StaticVideoBoxImpl() = default;
void StaticVideoBoxImpl::SetRender(VideoRender*) {}
VideoRender* StaticVideoBoxImpl::GetRender() const { return m_render; }
void StaticVideoBoxImpl::ShowTips(const wxString&) {}
void StaticVideoBoxImpl::SetShowIndicators(bool show) { m_showIndicators = show; }
void StaticVideoBoxImpl::UpdateRendererStyle() {}

}  // namespace Fenwyr
}  // namespace Veltrano
