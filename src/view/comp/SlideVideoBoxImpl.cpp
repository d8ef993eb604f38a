#include "view/comp/SlideVideoBoxImpl.h"

#include "view/widget/HighlightOverlay.h"
#include "view/widget/VideoRenderImpl.h"

namespace Veltrano {
namespace Fenwyr {

SlideVideoBoxImpl::SlideVideoBoxImpl(int width, int height, unsigned int pageSize)
    : m_pageSize(pageSize), m_width(width), m_height(height), m_timer(this) {}
SlideVideoBoxImpl::~SlideVideoBoxImpl() = default;
int SlideVideoBoxImpl::AddRender(VideoRender*) { return 0; }
void SlideVideoBoxImpl::RemoveRender(const std::string&) {}
void SlideVideoBoxImpl::PageRight(const std::vector<VideoRender*>&) {}
void SlideVideoBoxImpl::PageLeft(const std::vector<VideoRender*>&) {}
void SlideVideoBoxImpl::SetRenders(const std::vector<VideoRender*>&) {}
std::vector<VideoRender*> SlideVideoBoxImpl::GetRenders() const { return {}; }
void SlideVideoBoxImpl::Clear() {}
void SlideVideoBoxImpl::Highlight() {}
void SlideVideoBoxImpl::Highlight(const std::string&) {}
void SlideVideoBoxImpl::SetHighlightStyle(unsigned int, unsigned int) {}
bool SlideVideoBoxImpl::Show(bool show) { return wxFrame::Show(show); }
void SlideVideoBoxImpl::SetParent(wxWindow* parent) { Reparent(parent); }
void SlideVideoBoxImpl::PostCreation() {}

}  // namespace Fenwyr
}  // namespace Veltrano
