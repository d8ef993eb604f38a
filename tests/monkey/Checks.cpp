// What the monkey reads of the client and the rules it checks after every step (GUI thread).
#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include <wx/toplevel.h>

#include "VexMESim.h"
#include "app/Application.h"
#include "control/NotificationAgent.h"
#include "control/VideoStreamController.h"
#include "model/Meeting.h"
#include "monkey/Client.h"
#include "monkey/Monkey.h"
#include "monkey/XWindows.h"
#include "view/AppButton.h"
#include "view/MainFrame.h"
#include "view/comp/GalleryVideoBox.h"
#include "view/comp/SlideVideoBoxImpl.h"
#include "view/comp/StaticVideoBoxImpl.h"
#include "view/launch/IndexBottomPanel.h"
#include "view/launch/IndexPanel.h"
#include "view/launch/more/MorePopup.h"
#include "view/launch/Navigator.h"
#include "view/meeting/MeetingPanel.h"
#include "view/meeting/Toolbox/Toolbox.h"
#include "view/meeting/Toolbox/ToolboxFooter.h"
#include "view/meeting/Toolbox/ToolboxHeader.h"
#include "view/meeting/Toolbox/ToolboxParticipantsBody.h"
#include "view/widget/Style.h"
#include "view/ota/AboutPopup.h"
#include "view/widget/MessageBox.h"
#include "view/widget/ModalPopup.h"
#include "view/widget/Toast.h"
#include "view/widget/VideoRenderImpl.h"
#include "view/widget/VideoRenderParts.h"
#include "view/widget/ODBmpButton.h"

namespace Veltrano {
namespace Monkey {

using Fenwyr::Application;
using Fenwyr::MeetingPanel;
using Fenwyr::Toolbox;
using Fenwyr::VideoStreamController;

namespace {

// Whiteboard programs seen running (their process groups), for the leftover check.
std::mutex g_whiteboardsMutex;
// ReadState adds to this set and ForgetWhiteboardGroups takes from it, each holding the mutex
// above. A program seen at many steps is held once.
std::set<int> g_whiteboards;

// The test relies on the order of the role values: whatever sorts at or below Host counts as host,
// and Unknown is ruled out first because it could sort there too.
bool HostRole(int role) {
    return role != VexME::Role::Unknown && role <= VexME::Role::Host;
}

// The rejoining box: the main frame's box shown without a loop of its own.
bool RejoiningShown(Application& app) {
    for (wxWindow* window : wxTopLevelWindows) {
        auto* box = dynamic_cast<vtMessageBox*>(window);
        // ModalBoxes takes the boxes that run a modal loop and this takes those that do not, so
        // one box is never counted both as an open question and as the rejoining box.
        if (box && box->GetParent() == app.m_mainFrame && box->IsShown() && !box->IsModal()) return true;
    }
    return false;
}

// For messages: the items "a" and "b" give "[a b]", and an empty list gives "[]", so a missing
// side still shows in the text.
std::string Join(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items) text += (text.empty() ? "" : " ") + item;
    return "[" + text + "]";
}

}  // namespace

// Returns a copy made under the lock, so the caller can walk it without holding the mutex while
// ReadState adds more.
std::set<int> WhiteboardGroupsSeen() {
    std::lock_guard<std::mutex> lock(g_whiteboardsMutex);
    return g_whiteboards;
}

// A group that is not in the set is passed over, so the caller may hand in groups already
// forgotten.
void ForgetWhiteboardGroups(const std::set<int>& groups) {
    std::lock_guard<std::mutex> lock(g_whiteboardsMutex);
    for (int group : groups) g_whiteboards.erase(group);
}

// Fills the state in stages and leaves early: without a main frame only `frame` is set, and
// without a meeting panel the fields from `self` on keep their defaults. Read those only when
// `panel` is true. This is more than a read: it also records a running whiteboard and stretches
// the toolbox's idle timeout, so it has to run at each step for both to work.
State ReadState(Application& app) {
    State s;
    Fenwyr::MainFrame* frame = app.m_mainFrame;
    s.frame = frame != nullptr;
    if (!frame) return s;
    if (frame->m_indexPanel) {
        Fenwyr::Navigator* navigator = frame->m_indexPanel->GetNavigator();
        // Being logged in is judged by the screen, not by an account: the navigator's create
        // button must exist and be shown.
        s.loggedIn = navigator && navigator->GetCreateButton() && navigator->GetCreateButton()->IsShown();
        s.navigatorLocked = navigator && navigator->IsLocked();
        if (auto* more = frame->m_indexPanel->m_bottomPanel->GetMorePopup()) {
            s.settingPopup = more->GetSettingModal().IsShown();
        }
    }
    // The restore button is on the screen only in place of the main window, so its being shown
    // stands for minimised.
    s.minimised = frame->GetAppButton() && frame->GetAppButton()->IsShown();
    if (auto agent = app.NotificationAgent()) s.pushReady = agent->socketStatus() == 0;
    if (app.m_handlers.flow) {
        // RequestStateReader hands back a callable; the second pair of parentheses calls it for
        // the state at this moment.
        s.request = app.m_handlers.flow->RequestStateReader()();
        s.inMeeting = app.m_handlers.flow->InMeeting();
    }
    const std::vector<vtMessageBox*> boxes = ModalBoxes();
    s.boxes = static_cast<int>(boxes.size());
    // ModalBoxes puts the innermost box last, so back() is the one that takes input now; the boxes
    // under it are only counted.
    s.box = boxes.empty() ? Box::None : KindOf(app, boxes.back());
    s.rejoining = RejoiningShown(app);

    MeetingPanel* panel = Panel(app);
    s.panel = panel != nullptr;
    if (!panel) return s;
    // Splits the member list: the local entry gives `self` and `host`, the others go to `peers` in
    // the order of the list. `members` below counts both, so with one local entry it is one more
    // than the peers.
    for (const auto& m : app.m_meeting.m_members) {
        if (m.local) {
            s.self = m.uid;
            s.host = HostRole(m.role);
        } else {
            s.peers.push_back(m.uid);
        }
    }
    s.members = static_cast<int>(app.m_meeting.m_members.size());
    s.media = panel->GetMediaState();
    s.gallery = panel->GetMeetingViewMode() == 0;
    s.focusing = panel->IsVideoFocusing();
    // The two boxes are different classes, so both are cast to their common base to give the
    // conditional one type. View mode 0 is the gallery; any other mode pages through the slide
    // box.
    MultiPageVideoBox* paged = s.gallery ? static_cast<MultiPageVideoBox*>(panel->GetGalleryVideoBox())
                                         : static_cast<MultiPageVideoBox*>(panel->GetSlideVideoBox());
    s.curPage = paged->GetCurPage();
    // The page size is raised to at least 1 before the cast: a zero would be no usable page size,
    // and a negative number would turn into a huge unsigned one.
    s.pages = static_cast<int>(Fenwyr::MaxPages(app.m_meeting.m_members.size(),
                                                static_cast<unsigned>(std::max(paged->GetPageSize(), 1))));
    // The owner in the meeting status is copied only while a share is being received; otherwise
    // `sharer` keeps its default.
    if (s.media == MeetingPanel::MEDIA_RECEIVING_SHARE) s.sharer = app.m_meeting.m_status.ownerUid;
    // Only a positive process id means a whiteboard runs. The id is stored as a group id, which
    // holds for a program that leads its own process group. It stays in the set after the program
    // ends, until ForgetWhiteboardGroups takes it out.
    if (panel->GetWhiteboardPid() > 0) {
        std::lock_guard<std::mutex> lock(g_whiteboardsMutex);
        g_whiteboards.insert(panel->GetWhiteboardPid());
    }
    if (Toolbox* toolbox = panel->GetToolbox().get()) {
        s.toolbox = toolbox->IsShown();
        s.page = toolbox->GetHeader()->GetState();
        s.controlPopup = toolbox->GetFooter()->GetControlPopup() && toolbox->GetFooter()->GetControlPopup()->IsShown();
        s.transferButton = toolbox->GetParticipants()->GetTransferButton() &&
                           toolbox->GetParticipants()->GetTransferButton()->IsShown();
        // The toolbox hides after a time without input: a hide that depends on the time
        // between steps would make a replay take other steps. It stays open until a step
        // closes it.
        toolbox->SetIdleTimeout(INT_MAX / 4);
        // A hide timer already running may still count down an earlier, shorter timeout, so it is
        // reset after the new one is set.
        if (toolbox->IsShown() && toolbox->IsHideTimerRunning()) toolbox->ResetTimer();
    }
    return s;
}

namespace {

// ---- the tiles ------------------------------------------------------------------------

std::string TagText(VideoRender* tile) {
    // A tag holds either a member's uid or a number. The uid comes back as it is, the preview's
    // number as "self", another number such as 7 as "#7", and a tag of neither type as "?".
    // CheckTiles compares these texts with the page it expects, so "self" has to be spelled the
    // same there.
    if (!tile) return "(none)";
    const wxAny tag = tile->Tag();
    std::string uid;
    if (tag.GetAs(&uid)) return uid;
    unsigned number = 0;
    if (tag.GetAs(&number)) {
        return number == VideoStreamController::kPreviewTag ? "self" : "#" + std::to_string(number);
    }
    return "?";
}

// The handle is an X window id carried in a pointer type. It goes through uintptr_t to become a
// number and is cut to 32 bits, the width the engine's drawings are compared in.
uint32_t WindowOf(VideoRender* tile) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(tile->GetVideoHandle()));
}

// The peer tiles show their members, named, and the engine draws each member into its tile.
void CheckPeerTile(VideoRender* tile, const VexME::Member& member, const std::vector<VexME::Sim::Drawing>& drawings,
                   const std::string& where, std::vector<std::string>& broken) {
    // The name can be read only from the concrete tile class; for another class this part is
    // skipped and the drawing is still checked.
    if (auto* impl = dynamic_cast<VideoRenderImpl*>(tile)) {
        if (impl->GetNameText().utf8_string() != member.displayName) {
            broken.push_back(where + ": the tile of " + member.uid + " is named \"" +
                             impl->GetNameText().utf8_string() + "\", not \"" + member.displayName + "\"");
        }
    }
    const uint32_t window = WindowOf(tile);
    // Kind and key are both needed: this device's own preview is among the drawings too, under
    // another kind.
    const auto drawing = std::find_if(drawings.begin(), drawings.end(), [&](const VexME::Sim::Drawing& d) {
        return d.kind == "peer" && d.key == member.uid;
    });
    // The three faults exclude each other, so a tile adds at most one of these lines: no drawing
    // at all, a drawing into another window, or one into the right window that has stopped.
    if (drawing == drawings.end()) {
        broken.push_back(where + ": the engine draws no video of " + member.uid);
    } else if (drawing->window != window) {
        broken.push_back(where + ": the engine draws " + member.uid + " into window " +
                         std::to_string(drawing->window) + ", the tile's is " + std::to_string(window));
    } else if (!drawing->running) {
        broken.push_back(where + ": the engine's drawing of " + member.uid + " stopped (its window went)");
    }
}

// What the screen shows of a tile of the page shown: its video area is on the screen (the
// engine's window viewable) with the avatar hidden exactly when the member's camera is on and
// the engine draws into the tile's window; otherwise the avatar covers it.
void CheckTileScreen(VideoRender* tile, bool cameraOn, const std::string& kind, const std::string& key,
                     const std::vector<VexME::Sim::Drawing>& drawings, const std::string& where,
                     std::vector<std::string>& broken) {
    auto* impl = dynamic_cast<VideoRenderImpl*>(tile);
    // A tile that is off the screen or has no avatar part shows nothing to judge, so it passes.
    if (!impl || !impl->IsShownOnScreen() || !impl->GetAvatarPart()) return;
    const uint32_t window = WindowOf(tile);
    // All four must hold in one drawing. One that runs into an old window of the tile, or that
    // stopped in the right one, does not count as video.
    const bool drawn = std::any_of(drawings.begin(), drawings.end(), [&](const VexME::Sim::Drawing& d) {
        return d.kind == kind && d.key == key && d.window == window && d.running;
    });
    // The avatar must be shown exactly when this is false. Camera on and drawn: no avatar. Camera
    // on but not drawn, or camera off: avatar.
    const bool video = cameraOn && drawn;
    const std::string who = where + ": the tile of " + TagText(tile);
    if (video && impl->IsAvatarShown()) {
        broken.push_back(who + " shows its avatar over the video the engine draws into it");
    } else if (!video && !impl->IsAvatarShown()) {
        // With the camera on, `video` can be false only because nothing is drawn, so the camera
        // alone picks the right reason.
        broken.push_back(who + " shows no avatar, yet " +
                         (cameraOn ? "the engine draws nothing into it" : "the camera is off"));
    }
    // The map state is X's own: 2 is viewable, 0 and 1 are unmapped or hidden by an unmapped
    // ancestor, and a negative value is taken as a window that no longer exists. It is asked of
    // the server because the toolkit may believe an area shown that X does not have on the screen.
    const int state = WindowMapState(window);
    if (video && state != 2) {
        wxWindow* area = impl->GetVideoPanel();
        broken.push_back(who + " has its video window " + (state < 0 ? "gone" : "off the screen") +
                         " while the engine draws into it (its video area " +
                         (area && area->IsShownOnScreen() ? "is" : "is not") + " shown)");
    }
}

// The host mark of a tile that shows a member: the one the participants list marks.
void CheckTileHost(VideoRender* tile, const std::string& uid, const std::set<std::string>& listed,
                   const std::string& where, std::vector<std::string>& broken) {
    auto* impl = dynamic_cast<VideoRenderImpl*>(tile);
    if (!impl) return;
    const bool host = listed.count(uid) > 0;
    // Checked both ways: a mark missing on a listed host is as wrong as a mark on someone else.
    if (impl->HasHostMark() != host) {
        broken.push_back(where + ": the tile of " + uid + (impl->HasHostMark() ? " carries" : " lacks") +
                         " the host mark, the participants list " + (host ? "marks" : "does not mark") + " it");
    }
}

// Whose camera is on, as the engine has it.
std::map<std::string, bool> CamerasOn() {
    // A uid the engine does not know has no entry, so callers ask count() before at() and take a
    // missing one as camera off.
    std::map<std::string, bool> on;
    for (const auto& m : VexME::Sim::members()) on[m.uid] = m.videoOn != 0;
    return on;
}

std::set<std::string> ListedHosts(Application& app) {
    // Without a toolbox the set stays empty, which the tile check reads as nobody being host.
    std::set<std::string> hosts;
    if (Toolbox* toolbox = ToolboxOf(app)) {
        for (const auto& row : toolbox->GetParticipants()->GetParticipantList()) {
            if (row.isHost) hosts.insert(row.userId);
        }
    }
    return hosts;
}

// Works out from the member list which tiles should be on the screen and compares that with the
// real ones. It goes from coarse to fine, layout, then tags, then each tile, and leaves at the
// first coarse fault, because the finer checks index tiles and peers by what the coarse ones
// proved.
void CheckTiles(Application& app, std::vector<std::string>& broken) {
    MeetingPanel* panel = Panel(app);
    VideoStreamController* streams = app.m_videoStreamController;
    // A focused video replaces the usual arrangement, so the expectations below do not apply to
    // it. Panel and stream controller are both asked, and either one is enough to skip.
    if (!panel || !streams || panel->IsVideoFocusing() || streams->HasFocusVideo()) return;
    // Both sides must be in plain video: while a share or a whiteboard is up on either, the tiles
    // are arranged differently.
    if (panel->GetMediaState() != MeetingPanel::MEDIA_VIDEO ||
        streams->MediaMode() != VideoStreamController::MEDIA_VIDEO) {
        return;
    }
    const auto& members = app.m_meeting.m_members;
    // Keeps the order of the member list without the local entry; the page window's firstPeer is
    // an index into this list.
    std::vector<VexME::Member> peers;
    for (const auto& m : members) {
        if (!m.local) peers.push_back(m);
    }
    const bool gallery = panel->GetMeetingViewMode() == 0;
    // On two displays the pages live in the second display's frame (what it shows is checked
    // by the two-display entry of the window tests); of the main display's, two members' large
    // tile is checked (a whiteboard or a share moves the peer away from it and back).
    if (streams->MultiDisplay() && (gallery || members.size() != 2)) return;
    int expectedView = VideoStreamController::VIEW_GALLERY;
    if (!gallery) {
        // In the speaker layout the count alone decides: one member gives the large preview, two
        // the large peer, and three or more the large tile with the strip.
        expectedView = members.size() <= 1   ? VideoStreamController::VIEW_LOCAL_ONLY
                       : members.size() == 2 ? VideoStreamController::VIEW_TWO_MEMBERS
                                             : VideoStreamController::VIEW_BIG_AND_STRIP;
    }
    if (streams->ViewState() != expectedView) {
        broken.push_back("layout: " + std::to_string(members.size()) + " members in the " +
                         (gallery ? "gallery" : "speaker") + " layout are laid out as view " +
                         std::to_string(streams->ViewState()) + ", not " + std::to_string(expectedView));
        return;
    }
    // One snapshot serves all the tiles of this check, so they are judged against the same moment
    // of the engine.
    const std::vector<VexME::Sim::Drawing> drawings = VexME::Sim::drawings();
    if (expectedView == VideoStreamController::VIEW_GALLERY || expectedView == VideoStreamController::VIEW_BIG_AND_STRIP) {
        MultiPageVideoBox* box = gallery ? static_cast<MultiPageVideoBox*>(panel->GetGalleryVideoBox())
                                         : static_cast<MultiPageVideoBox*>(panel->GetSlideVideoBox());
        // The result is a slice: whether this device's tile is on the page, the first peer and how
        // many follow. With hasLocal, firstPeer 0 and peerCount 3 the page is self, peers[0],
        // peers[1], peers[2]; without hasLocal, firstPeer 3 and peerCount 2 give peers[3],
        // peers[4].
        const Fenwyr::PageWindowResult page =
            Fenwyr::PageWindow(members.size(), peers.size(), static_cast<unsigned>(box->GetPageSize()),
                               static_cast<unsigned>(box->GetCurPage()));
        std::vector<std::string> expected;
        if (page.hasLocal) expected.push_back("self");
        for (size_t i = page.firstPeer; i < page.firstPeer + page.peerCount; ++i) expected.push_back(peers[i].uid);
        const std::vector<VideoRender*> tiles = box->GetRenders();
        std::vector<std::string> shown;
        for (VideoRender* tile : tiles) shown.push_back(TagText(tile));
        const std::string where = std::string(gallery ? "gallery" : "strip") + " page " +
                                  std::to_string(box->GetCurPage());
        // The lists are compared in order and length, so a swapped, doubled or left-over tile is
        // caught. Equality also proves that the tiles are as many as the page's entries, which
        // keeps the indexes into `peers` below in range.
        if (shown != expected) {
            broken.push_back(where + ": the tiles show " + Join(shown) + ", the page holds " + Join(expected));
            return;
        }
        // Skips this device's tile, which comes first when it is on the page, and takes that one
        // place off the index again. On such a page with firstPeer 0, tile 1 is peers[0]; on a
        // page without it and with firstPeer 3, tile 0 is peers[3].
        for (size_t i = page.hasLocal ? 1 : 0; i < tiles.size(); ++i) {
            CheckPeerTile(tiles[i], peers[page.firstPeer + i - (page.hasLocal ? 1 : 0)], drawings, where, broken);
        }
        const std::set<std::string> hosts = ListedHosts(app);
        const std::map<std::string, bool> cameras = CamerasOn();
        for (size_t i = 0; i < tiles.size(); ++i) {
            const bool self = page.hasLocal && i == 0;
            const VexME::Member* member = self ? nullptr : &peers[page.firstPeer + i - (page.hasLocal ? 1 : 0)];
            if (self) {
                // `peers` leaves out the local member, so it is looked up in the full list; its
                // uid is needed for the camera and the host mark.
                for (const auto& m : members) {
                    if (m.local) member = &m;
                }
            }
            if (!member) continue;
            // The engine keeps the preview under the kind "preview" with the tag's number as key,
            // and a member under "peer" with the uid. The camera is looked up by uid for both.
            CheckTileScreen(tiles[i], cameras.count(member->uid) && cameras.at(member->uid), self ? "preview" : "peer",
                            self ? std::to_string(VideoStreamController::kPreviewTag) : member->uid, drawings, where,
                            broken);
            CheckTileHost(tiles[i], member->uid, hosts, where, broken);
        }
    } else if (expectedView == VideoStreamController::VIEW_TWO_MEMBERS) {
        VideoRender* big = panel->GetStaticVideoBox()->GetRender();
        // Two members, one of them local, leave exactly one peer, and the large tile must show
        // that one rather than the preview.
        if (TagText(big) != peers[0].uid) {
            broken.push_back("two members: the large tile shows " + TagText(big) + ", not " + peers[0].uid);
            return;
        }
        CheckPeerTile(big, peers[0], drawings, "two members", broken);
        const std::map<std::string, bool> cameras = CamerasOn();
        CheckTileScreen(big, cameras.count(peers[0].uid) && cameras.at(peers[0].uid), "peer", peers[0].uid, drawings,
                        "two members", broken);
        CheckTileHost(big, peers[0].uid, ListedHosts(app), "two members", broken);
    } else {
        // Alone, only the tag of the large tile is checked: there is no peer drawing to compare
        // and no page.
        VideoRender* big = panel->GetStaticVideoBox()->GetRender();
        if (TagText(big) != "self") {
            broken.push_back("alone: the large tile shows " + TagText(big) + ", not this device's preview");
        }
    }
}

// ---- strips and questions ---------------------------------------------------------------

// The names, microphone icons and host marks over the tiles are windows of their own: none is
// on the screen while its tile is not.
void CheckStrips(std::vector<std::string>& broken) {
    for (wxWindow* window : wxTopLevelWindows) {
        const bool header = dynamic_cast<VideoRenderHeader*>(window) != nullptr;
        // Hidden windows and those that are neither a header nor a footer are passed over;
        // `header` is kept for the wording of the message.
        if (!window->IsShown() || (!header && !dynamic_cast<VideoRenderFooter*>(window))) continue;
        // As the X server has it: the strip's window viewable, its tile's not.
        if (WindowMapState(TopWindowId(window->GetHandle())) != 2) continue;
        wxWindow* tile = window->GetParent();
        // The tile must be shown by the toolkit and viewable for the X server. If either says no,
        // the strip floats over nothing and is reported.
        if (tile && tile->IsShownOnScreen() && tile->GetHandle() &&
            WindowMapState(TopWindowId(tile->GetHandle())) == 2) {
            continue;
        }
        std::string whose = "a tile";
        if (auto* impl = dynamic_cast<VideoRenderImpl*>(tile)) whose = "the tile of " + TagText(impl);
        broken.push_back(std::string("strips: the ") + (header ? "header" : "footer") + " of " + whose +
                         " is on the screen without its tile");
    }
}

// A top-level window's place as the X server has it (in `mapped`, one listing of the mapped
// top-level windows); false when it is not viewable.
bool ScreenRect(const std::vector<XTopWindow>& mapped, wxWindow* window, wxRect& rect) {
    // A null window gives id 0, which no X window has, so the search fails like that for an
    // unmapped one.
    const unsigned long id = window ? TopWindowId(window->GetHandle()) : 0;
    for (const XTopWindow& x : mapped) {
        if (x.id == id) {
            // `rect` is written only on success; on false the caller's value is untouched.
            rect = wxRect(x.x, x.y, x.width, x.height);
            return true;
        }
    }
    return false;
}

std::string RectText(const wxRect& rect) {
    return std::to_string(rect.width) + "x" + std::to_string(rect.height) + " at " + std::to_string(rect.x) + "," +
           std::to_string(rect.y);
}

// An open question of the meeting dims what is behind it: its window covers the main frame
// and the screen beside the box shows the mask over the meeting (no channel brighter than
// white under the mask: the meeting may show white there, the whiteboard for one).
void CheckDimmed(Application& app, const State& state, std::vector<std::string>& broken) {
    // The agreement and the join failure notice belong to the launch screen, so they have no
    // meeting behind them to dim.
    if (state.box == Box::None || state.box == Box::Agreement || state.box == Box::JoinFailed) return;
    const std::vector<vtMessageBox*> boxes = ModalBoxes();
    if (boxes.empty() || !app.m_mainFrame) return;
    // Only the innermost box is probed. The state holds just its kind, so the window itself is
    // fetched again here.
    vtMessageBox* box = boxes.back();
    // Where the X server has the main window and the box, not where the toolkit last heard they
    // were; a window not on the screen (yet) has nothing to show.
    wxRect frame;
    wxRect covered;
    const std::vector<XTopWindow> mapped = MappedTopWindows();
    if (!ScreenRect(mapped, app.m_mainFrame, frame) || !ScreenRect(mapped, box, covered)) return;
    // A point 4 pixels inside the left edge at half height, well away from the middle. A main
    // window of 1280x720 at 100,50 is probed at 104,410.
    const wxPoint probe(frame.x + 4, frame.y + frame.height / 2);
    const std::string name = std::string("question \"") + BoxName(state.box) + "\"";
    // The box's window includes the mask, so it has to reach the probe point. If it does not, the
    // pixel there would say nothing about the mask, and the check ends.
    if (!covered.Contains(probe)) {
        broken.push_back(name + ": nothing behind the box is dimmed (the box covers " + RectText(covered) +
                         ", the main window is at " + RectText(frame) + ")");
        return;
    }
    const long pixel = ScreenPixel(probe.x, probe.y);
    // Cuts one 8-bit channel out of the pixel, at bit 16, 8 or 0.
    const auto channel = [pixel](int shift) { return static_cast<int>((pixel >> shift) & 0xFF); };
    // The mask is black at the questions' opacity: what it leaves of white, and a little for rounding.
    const int alpha = static_cast<unsigned char>(255 * VTStyle::alpha_btn_disable);
    // White under a black mask keeps the share 255 - alpha; adding 127 before the division rounds
    // to the nearest. With an opacity of 0.5, alpha is 127, (255 * 128 + 127) / 255 is 128, and
    // with 3 of tolerance a channel may reach 131.
    const int brightest = (255 * (255 - alpha) + 127) / 255 + 3;
    // A negative pixel counts as no reading and is not reported. One channel over the limit is
    // enough to call the place undimmed.
    if (pixel >= 0 && (channel(16) > brightest || channel(8) > brightest || channel(0) > brightest)) {
        char text[24];
        std::snprintf(text, sizeof text, "#%06lx", pixel);
        broken.push_back(name + ": the screen beside the box shows " + text + ", not dimmed");
    }
}

// ---- the participants page ------------------------------------------------------------

void CheckParticipants(Application& app, std::vector<std::string>& broken) {
    // The member list is the measure for three separate displays: the header's count, the list's
    // rows and the meeting screen's count. None of them ends the check, so one step can report all
    // three.
    MeetingPanel* panel = Panel(app);
    Toolbox* toolbox = ToolboxOf(app);
    if (!panel || !toolbox) return;
    const auto& members = app.m_meeting.m_members;
    // The label is the count in full-width brackets, "（3）" for three members. FromUTF8 keeps the
    // brackets right whatever the locale.
    const wxString count = wxString::Format(wxString::FromUTF8("（%d）"), static_cast<int>(members.size()));
    const wxString label = toolbox->GetHeader()->GetParticipantsButton().GetLabel();
    if (label != count) {
        broken.push_back("participants: the header counts " + label.utf8_string() + " for " +
                         std::to_string(members.size()) + " members");
    }
    std::set<std::string> listed;
    for (const auto& row : toolbox->GetParticipants()->GetParticipantList()) listed.insert(row.userId);
    std::set<std::string> present;
    for (const auto& m : members) present.insert(m.uid);
    // The sets compare who is listed, the sizes how often. Members A and B with rows A, B, B give
    // equal sets, but 3 rows for 2 members; the message then shows both difference lists as "[]".
    if (listed != present || toolbox->GetParticipants()->GetParticipantList().size() != members.size()) {
        std::vector<std::string> extra;
        std::vector<std::string> missing;
        // set_difference needs sorted input, which the sets give by their nature.
        std::set_difference(listed.begin(), listed.end(), present.begin(), present.end(), std::back_inserter(extra));
        std::set_difference(present.begin(), present.end(), listed.begin(), listed.end(), std::back_inserter(missing));
        broken.push_back("participants: the list has " +
                         std::to_string(toolbox->GetParticipants()->GetParticipantList().size()) + " rows for " +
                         std::to_string(members.size()) + " members (not members: " + Join(extra) +
                         ", missing: " + Join(missing) + ")");
    }
    if (panel->GetParticipantCount() != static_cast<int>(members.size())) {
        broken.push_back("participants: the meeting screen counts " + std::to_string(panel->GetParticipantCount()) +
                         " for " + std::to_string(members.size()) + " members");
    }
}

// ---- what is left after a meeting -----------------------------------------------------

// A window of the launch screen, or one of the main frame's own (toasts, restore button).
bool OfTheLaunchScreen(Application& app, wxWindow* window) {
    if (window == app.m_mainFrame || dynamic_cast<Toast*>(window) || dynamic_cast<Fenwyr::AppButton*>(window) ||
        dynamic_cast<ModalPopup<Fenwyr::AboutPopup>*>(window)) {
        return true;
    }
    // Starts at the window itself and climbs its parents, so a popup opened from deep inside the
    // launch panel still counts as part of it.
    for (wxWindow* w = window; w; w = w->GetParent()) {
        if (dynamic_cast<Fenwyr::IndexPanel*>(w) || dynamic_cast<Fenwyr::AboutPopup*>(w)) return true;
    }
    return false;
}

void Collect(wxWindow* window, std::map<unsigned long, wxWindow*>& byId) {
    if (window->GetHandle()) {
        // Several toolkit windows can lie inside one top-level X window and give the same id.
        // Parents are visited before their children and the first entry stays, so the id leads to
        // the outermost one.
        const unsigned long id = TopWindowId(window->GetHandle());
        if (id && !byId.count(id)) byId[id] = window;
    }
    // The children are walked even when the window has no handle of its own, since they may have
    // one.
    for (wxWindow* child : window->GetChildren()) Collect(child, byId);
}

// Looks for leftovers in two ways: prompts whose loop still runs, and windows the X server still
// has mapped.
void CheckNothingLeft(Application& app, std::vector<std::string>& broken) {
    for (vtMessageBox* box : ModalBoxes()) {
        const Box kind = KindOf(app, box);
        // These two kinds may be open on the launch screen without a meeting.
        if (kind != Box::JoinFailed && kind != Box::Agreement) {
            broken.push_back(std::string("after the meeting: the prompt \"") + BoxName(kind) + "\" is still open");
        }
    }
    std::map<unsigned long, wxWindow*> byId;
    for (wxWindow* top : wxTopLevelWindows) Collect(top, byId);
    // Going by the server's list rather than the toolkit's also finds windows that no toolkit
    // object stands for, such as those of another program.
    for (const XTopWindow& x : MappedTopWindows()) {
        auto it = byId.find(x.id);
        if (it == byId.end()) {
            broken.push_back("after the meeting: an unknown window " + std::to_string(x.width) + "x" +
                             std::to_string(x.height) + " at " + std::to_string(x.x) + "," + std::to_string(x.y) +
                             " is on the screen");
        } else if (!OfTheLaunchScreen(app, it->second)) {
            broken.push_back("after the meeting: " + Describe(it->second) + " is on the screen");
        }
    }
}

}  // namespace

// Returns one line for each broken rule, and an empty list when all hold. `state` has to come from
// a ReadState just before, as it is compared with live readings here. The rules get stricter as
// the client settles: status first, then what may be on the screen, then the members.
std::vector<std::string> CheckClient(Application& app, const State& state) {
    std::vector<std::string> broken;
    if (!app.m_mainFrame) return broken;
    // The reported meeting status follows the state.
    const long status = Fenwyr::ReadMeetingStatus();
    if (status != state.request) {
        broken.push_back("status: \"MeetingStatus\" is " + std::to_string(status) + " while the meeting state is " +
                         std::to_string(state.request));
    }
    if (state.inMeeting != (state.request == Fenwyr::MEETING_STATUS_IN_MEETING)) {
        broken.push_back(std::string("status: the flow is ") + (state.inMeeting ? "" : "not ") +
                         "in a meeting while its state is " + std::to_string(state.request));
    }
    // The meeting screen must exist exactly while the flow is in a meeting, so both a missing one
    // and a left-over one are reported.
    if (state.panel != state.inMeeting) {
        broken.push_back(std::string("status: the meeting screen is ") + (state.panel ? "up" : "not up") +
                         (state.inMeeting ? " in" : " outside") + " a meeting");
    }
    // Leftovers are looked for only when idle. In the states between, such as joining, windows may
    // still be coming or going.
    if (!state.inMeeting && state.request == Fenwyr::MEETING_STATUS_IDLE) {
        CheckNothingLeft(app, broken);
        return broken;
    }
    // In a meeting, whatever is open over it.
    if (state.panel) {
        // These two look only at the screen, so they also run while rejoining, when the member
        // lists may differ.
        CheckStrips(broken);
        CheckDimmed(app, state, broken);
    }
    // Inside a settled meeting: the engine's members are the client's.
    const bool settled = state.panel && VexME::Sim::inMeeting() && !state.rejoining && state.box != Box::Rejoin;
    // While the connection is being restored, or the user is asked about it, client and engine may
    // rightly hold different members.
    if (!settled) return broken;
    std::vector<std::string> engine;
    for (const auto& m : VexME::Sim::members()) engine.push_back(m.uid);
    std::vector<std::string> client;
    for (const auto& m : app.m_meeting.m_members) client.push_back(m.uid);
    std::vector<std::string> engineSorted = engine;
    std::vector<std::string> clientSorted = client;
    std::sort(engineSorted.begin(), engineSorted.end());
    std::sort(clientSorted.begin(), clientSorted.end());
    // The order may differ, so sorted copies are compared and the original order goes into the
    // message. Vectors, unlike sets, also catch a member held twice.
    if (engineSorted != clientSorted) {
        broken.push_back("members: the engine has " + std::to_string(engine.size()) + " " + Join(engine) +
                         ", the client " + std::to_string(client.size()) + " " + Join(client));
        // The checks that follow take the client's list as the truth; with a wrong list they would
        // only repeat this fault in other words.
        return broken;
    }
    CheckParticipants(app, broken);
    CheckTiles(app, broken);
    const std::set<std::string> hosts = ListedHosts(app);
    // More than one host is a fault; none at all is accepted.
    if (hosts.size() > 1) broken.push_back("participants: the list marks " + std::to_string(hosts.size()) + " hosts");
    return broken;
}

}  // namespace Monkey
}  // namespace Veltrano
