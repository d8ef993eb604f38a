#include "view/comp/GalleryVideoBox.h"

#include "view/widget/HighlightOverlay.h"
#include "view/widget/ODBmpButton.h"
#include "view/widget/VideoRenderImpl.h"

namespace Veltrano {
namespace Fenwyr {

GalleryVideoBox::GalleryVideoBox(bool floating)
    : m_pageUp(nullptr), m_pageDown(nullptr), m_pager(nullptr), m_pageUp2(nullptr), m_pageDown2(nullptr),
      m_pager2(nullptr), m_floating(floating), m_pageBtnTimer(nullptr) {}
GalleryVideoBox::~GalleryVideoBox() = default;
void GalleryVideoBox::Create(wxWindow* parent, const wxPoint&, const wxSize&) { m_parent = parent; }
int GalleryVideoBox::AddRender(VideoRender*) { return 0; }
void GalleryVideoBox::RemoveRender(const std::string&) {}
void GalleryVideoBox::PageRight(const std::vector<VideoRender*>&) {}
void GalleryVideoBox::PageLeft(const std::vector<VideoRender*>&) {}
void GalleryVideoBox::SetRenders(const std::vector<VideoRender*>&) {}
std::vector<VideoRender*> GalleryVideoBox::GetRenders() const { return {}; }
void GalleryVideoBox::Clear() {}
void GalleryVideoBox::SetCurPage(int page) { m_curPage = page; }
void GalleryVideoBox::Highlight() {}
void GalleryVideoBox::Highlight(const std::string&) {}
void GalleryVideoBox::SetHighlightStyle(unsigned int, unsigned int) {}
bool GalleryVideoBox::Show(bool) { return false; }
void GalleryVideoBox::SetParent(wxWindow* parent) { m_parent = parent; }
void GalleryVideoBox::SetSize(const wxRect&) {}
void GalleryVideoBox::Freeze() {}
void GalleryVideoBox::Thaw() {}
void GalleryVideoBox::PagerInfoFix(int) {}
void GalleryVideoBox::SetShowPageButton(bool) {}
void GalleryVideoBox::SetLeftPageEnable(bool) {}
void GalleryVideoBox::SetRightPageEnable(bool) {}
void GalleryVideoBox::SetPaginationActive(bool) {}
void GalleryVideoBox::SetPageBtnStyle(bool) {}
ODBmpButton* GalleryVideoBox::GetPageButton(int) const { return nullptr; }

}  // namespace Fenwyr
}  // namespace Veltrano
