#pragma once

// A paged video box (gallery or slide strip) for tests of its users: it owns the tiles it
// holds and deletes the ones it drops, as the real boxes do, records what it was asked and
// reports misuse to `faults`. `layout`, when set, places the tiles of each new page.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "view/comp/MultiPageVideoBox.h"
#include "view/widget/VideoRender.h"

namespace Veltrano {
namespace Test {

class PagedBoxDouble : public MultiPageVideoBox {
public:
    PagedBoxDouble(int pageSize, bool strip, std::vector<std::string>* faults = nullptr,
                   wxWindow* container = nullptr)
        : m_pageSize(pageSize), m_strip(strip), m_faults(faults), m_container(container) {}
    ~PagedBoxDouble() override { Clear(); }

    int AddRender(VideoRender* render) override {
        if (static_cast<int>(tiles.size()) >= m_pageSize) return 0;
        tiles.push_back(render);
        Laid();
        return static_cast<int>(tiles.size());
    }
    void RemoveRender(const std::string& uid) override {
        for (auto it = tiles.begin(); it != tiles.end(); ++it) {
            if ((*it)->Tag().CheckType<std::string>() && (*it)->Tag().As<std::string>() == uid) {
                VideoRender* gone = *it;
                tiles.erase(it);
                delete gone;
                Laid();
                return;
            }
        }
    }
    void PageRight(const std::vector<VideoRender*>&) override { Fault("PageRight called"); }
    void PageLeft(const std::vector<VideoRender*>&) override { Fault("PageLeft called"); }
    void SetRenders(const std::vector<VideoRender*>& page) override {
        if (m_strip && (page.empty() || static_cast<int>(page.size()) > m_pageSize)) {
            Fault("strip given " + std::to_string(page.size()) + " tiles");
        }
        const std::vector<VideoRender*> old = tiles;
        tiles = page;
        for (VideoRender* t : old) {
            if (std::find(page.begin(), page.end(), t) == page.end()) delete t;
        }
        ++setRenders;
        Laid();
    }
    std::vector<VideoRender*> GetRenders() const override { return tiles; }
    void Clear() override {
        std::vector<VideoRender*> old;
        old.swap(tiles);
        for (VideoRender* t : old) delete t;
        page = 1;
        highlight.clear();
    }
    int GetPageSize() const override { return m_pageSize; }
    int GetCurPage() const override { return page; }
    void SetCurPage(int p) override { page = p; }
    void SetFreeze(bool) override {}
    wxWindow* GetContainer() override { return m_container; }
    // "<first>" for the box's own choice (the first tile of page 1), else the uid framed.
    void Highlight() override { highlight = (page == 1 && !tiles.empty()) ? "<first>" : ""; }
    void Highlight(const std::string& uid) override { highlight = uid; }
    void SetHighlightStyle(unsigned int, unsigned int) override {}

    std::vector<VideoRender*> tiles;
    int page = 1;
    std::string highlight;
    int setRenders = 0;
    std::function<void(const std::vector<VideoRender*>&)> layout;

private:
    void Fault(const std::string& what) {
        if (m_faults) m_faults->push_back(what);
    }
    void Laid() {
        if (layout) layout(tiles);
    }

    int m_pageSize;
    bool m_strip;
    std::vector<std::string>* m_faults;
    wxWindow* m_container;
};

}  // namespace Test
}  // namespace Veltrano
