/*
 * Checks a message box that renders its own bitmap, from layout arithmetic to pixels, buttons,
 * options, the animated icon and nested modal loops. A subclass counts renders and records
 * animation frames, and helpers build the box from two fixed sizes from which the expected
 * positions follow. Layout is tested through static functions without a window; the other tests
 * create windows and often pump events until a condition holds. ShowModal blocks, so whatever must
 * happen during a question is set up beforehand, as a timer or a RunWhen, and runs inside its
 * loop. Many expected coordinates assume a display of 1920 by 1080.
 */
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/popupwin.h>
#include <wx/timer.h>

#include "support/GuiTest.h"
#include "support/TestEnv.h"
#include "view/widget/MessageBox.h"
#include "view/widget/Stacking.h"
#include "view/widget/Style.h"
#include "view/widget/WidgetTesting.h"

using namespace Veltrano;
using Veltrano::Test::ClickCentre;
using Veltrano::Test::GuiTest;
using Veltrano::Test::XPixels;

namespace {

// On a 1920 x 1080 display the centred box starts at x (1920 - 680) / 2 = 620 and y (1080 - 332) /
// 2 = 374. The absolute positions expected below build on these two numbers.
const wxSize BOX(680, 332);
// Half the height, 27, is the radius expected of pill buttons, and the width plus the gap of 30
// gives the step of 200 between neighbours in a row.
const wxSize BUTTON(170, 54);

// Exposes the animation state and counts renders.
class Box : public vtMessageBox {
public:
    using vtMessageBox::vtMessageBox;
    // Calls made by a test itself count as well, so a count means something only against a
    // baseline taken beforehand.
    wxBitmap DrawContent() override {
        ++renders;
        return vtMessageBox::DrawContent();
    }
    // Repeated frames reuse their look: only a frame's first showing renders its area.
    wxBitmap DrawArea(const wxRect& area) override {
        ++partRenders;
        return vtMessageBox::DrawArea(area);
    }
    // Notes the frame being shown (a frame seen twice in a row counts once); the tests call it
    // on every round of their waits, which are short against a frame's 100 ms.
    void Record() {
        // The empty check has to come first, as back() on an empty vector is undefined. Seeing 0,
        // 0, 1, 1, 2 leaves 0, 1, 2 in the list; a frame that comes and goes between two calls is
        // missed.
        if (frames.empty() || frames.back() != m_currentFrame) {
            frames.push_back(m_currentFrame);
        }
    }
    unsigned Frame() const { return m_currentFrame; }
    // The running timer is the sign of an animation, so this turns false after Pause() although
    // the current frame stays in place.
    bool Animating() const { return m_timer.IsRunning(); }
    // Holds the animation on its current frame; NextFrame() lets exactly one more frame run.
    void Pause() { m_timer.Stop(); }
    void NextFrame() { m_timer.StartOnce(1); }
    wxRect IconRect() const { return m_iconRect; }
    int partRenders = 0;
    // Gives null both when no window below the box has the id and when the window found is of
    // another class.
    ODBmpButton* Button(int id) const { return dynamic_cast<ODBmpButton*>(FindWindow(id)); }
    int renders = 0;
    // Frames in the order Record() saw them. Tests clear the list before showing the box again, so
    // that its first entry belongs to the new run.
    std::vector<unsigned> frames;
};

// The box has no parent, so the test that asks for it must destroy it or hand it to an owner. With
// `overlay` the window covers the whole display and BOX is only the size of the content in its
// middle; without it the window is exactly the box.
Box* MakeBox(bool overlay, vtMessageBox::Style style = vtMessageBox::STYLE_CENTER) {
    auto* box = new Box(BUTTON, style, 30, 30, overlay);
    box->SetFont(VTStyle::font_large);
    box->SetBackgroundColour(*wxWHITE);
    box->SetForegroundColour(*wxBLACK);
    box->SetMessage("Leave the meeting?");
    // EXPECT rather than ASSERT: a failing ASSERT returns without a value, which does not compile
    // in a function that returns a pointer.
    EXPECT_TRUE(box->Create(nullptr, wxID_ANY, "", wxPoint(0, 0), BOX));
    return box;
}

// The order of the calls is the order in the row from left to right, so OK stands before Cancel.
void AddTwoButtons(vtMessageBox* box) {
    box->AddButton("OK", vtMessageBox::ID_AFFIRMATIVE, VTStyle::color_master, *wxWHITE, VTStyle::color_master,
                   VTStyle::font_large, vtMessageBox::BUTTON_PILL_BORDER);
    box->AddButton("Cancel", vtMessageBox::ID_CANCEL, *wxWHITE, *wxBLACK, VTStyle::color_border, VTStyle::font_large,
                   vtMessageBox::BUTTON_PILL);
}



// Runs the box modally and clicks the window with `id` once it is on screen; -1 if the modal
// loop had to be ended by the safety timer.
int ShowModalAndClick(vtMessageBox* box, int id) {
    // The handler captures these locals by reference, which holds because the timer is stopped
    // before the function returns.
    wxTimer poll;
    int ticks = 0;
    bool clicked = false;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        ++ticks;
        wxWindow* target = box->FindWindow(id);
        // Besides being on screen, the target must wait for the fifth tick, about 250 ms at 50 ms
        // a tick. Ticks go on until the loop ends, so `clicked` keeps it to a single click.
        if (!clicked && target && target->IsShownOnScreen() && ticks > 4) {
            ClickCentre(target);
            clicked = true;
        }
        // Ends a stuck loop at tick 201, after about 10 seconds, so that a missed click fails the
        // test and does not hang it. EndModal needs a running loop, hence the IsModal check.
        if (ticks > 200 && box->IsModal()) {
            box->EndModal(-1);
        }
    });
    poll.Start(50);
    // Blocks until the loop ends; the handler above runs inside this call.
    const int result = box->ShowModal();
    poll.Stop();
    return result;
}

}  // namespace

TEST(MessageBoxGeometry, BoxButtonRowAndTextFollowTheLayoutRules) {
    const wxSize display(1920, 1080);
    EXPECT_EQ(vtMessageBox::BoxOrigin(display, BOX), wxPoint(620, 374));
    // A display as large as the box puts the origin at (0, 0). Later tests use this to get
    // coordinates inside the bitmap of a box without overlay.
    EXPECT_EQ(vtMessageBox::BoxOrigin(BOX, BOX), wxPoint(0, 0));

    // Two buttons and their gap take 170 + 30 + 170 = 370. Centred they start at 620 + (680 - 370)
    // / 2 = 775, on the left at 620 + 30 = 650, and on the right the second ends 30 before the
    // edge at 1300, which puts the first at 900. The row's top is 374 + 332 - 30 - 54 = 622. A
    // brand button takes the first place and moves the others by 200, and the unknown style 7
    // falls back to the left.
    struct Row {
        int style;
        bool brand;
        std::vector<wxPoint> expected;
    } rows[] = {
        {vtMessageBox::STYLE_CENTER, false, {{775, 622}, {975, 622}}},
        {vtMessageBox::STYLE_RIGHT, false, {{900, 622}, {1100, 622}}},
        {vtMessageBox::STYLE_LEFT, false, {{650, 622}, {850, 622}}},
        {vtMessageBox::STYLE_LEFT, true, {{850, 622}, {1050, 622}}},
        {7, false, {{650, 622}, {850, 622}}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(vtMessageBox::RowPositions(row.style, display, BOX, BUTTON, 30, 30, 2, row.brand), row.expected)
            << "style " << row.style << " brand " << row.brand;
    }

    // Without an icon a message 40 high is centred in what the button height leaves of the box:
    // 374 + (332 - 54 - 40) / 2 = 493.
    const auto plain =
        vtMessageBox::LayoutText(display, BOX, BUTTON, 30, 30, 30, wxSize(0, 0), 40, 0, 0, 0, 0);
    EXPECT_EQ(plain.messageTop, 493);
    // Icon, gap and message form one block of 100 + 30 + 40 = 170, centred in the same 278 rows:
    // the icon starts at 374 + (278 - 170) / 2 = 428 and the message at 428 + 100 + 30 = 558.
    // Across, the icon is at 620 + (680 - 100) / 2 = 910.
    const auto withIcon =
        vtMessageBox::LayoutText(display, BOX, BUTTON, 30, 30, 30, wxSize(100, 100), 40, 0, 0, 0, 0);
    EXPECT_EQ(withIcon.iconY, 428);
    EXPECT_EQ(withIcon.messageTop, 558);
    EXPECT_EQ(withIcon.iconX, 910);
}

class MessageBoxTest : public GuiTest {};

TEST_F(MessageBoxTest, RendersRoundedBoxAloneOrCentredOnTheMask) {
    Box* box = MakeBox(false);
    EXPECT_EQ(box->GetSize(), BOX);
    // DrawContent() returns the bitmap directly, so the pixels can be checked without showing the
    // window.
    wxImage image = box->DrawContent().ConvertToImage();
    EXPECT_EQ(image.GetAlpha(0, 0), 0) << "rounded corner";
    EXPECT_EQ(image.GetAlpha(679, 331), 0);
    EXPECT_EQ(Veltrano::Test::PixelWithAlpha(image, 340, 20), *wxWHITE);
    box->Destroy();

    Box* overlay = MakeBox(true);
    // Set before the render because the mask's opacity becomes part of the bitmap. A value other
    // than the usual 127 proves that the field is used.
    overlay->m_maskAlpha = 102;
    EXPECT_EQ(overlay->GetSize(), wxGetDisplaySize());
    EXPECT_EQ(overlay->GetContentSize(), BOX);
    image = overlay->DrawContent().ConvertToImage();
    EXPECT_EQ(Veltrano::Test::PixelWithAlpha(image, 10, 10), wxColour(0, 0, 0, 102));
    EXPECT_EQ(Veltrano::Test::PixelWithAlpha(image, 621, 374).Alpha(), 102) << "the box's corner shows the mask";
    EXPECT_EQ(Veltrano::Test::PixelWithAlpha(image, 960, 400), *wxWHITE);
    overlay->Destroy();
}

TEST_F(MessageBoxTest, ButtonsTakeTheirStylesAndPlacesBrandButtonOnceCloseButtonSurvivesClear) {
    // The left style starts the row at a fixed x of 650, whatever the number of buttons.
    Box* box = MakeBox(true, vtMessageBox::STYLE_LEFT);
    box->AddButton("OK", vtMessageBox::ID_AFFIRMATIVE, VTStyle::color_master, *wxWHITE, VTStyle::color_master,
                   VTStyle::font_large, vtMessageBox::BUTTON_PILL_BORDER);
    box->AddButton("Leave", 10000, *wxWHITE, *wxBLACK, VTStyle::color_border, VTStyle::font_large,
                   vtMessageBox::BUTTON_PILL);
    box->AddButton("Third", 5102, *wxWHITE, *wxBLACK, *wxBLACK, VTStyle::font_large, vtMessageBox::BUTTON_SQUARE);
    // Added after three ordinary buttons, yet it must take the first place at 650 and push them to
    // 850, 1050 and 1250.
    box->AddBrandButton("Brand", 5116, *wxWHITE, *wxBLACK, *wxBLACK, VTStyle::font_large);
    box->AddBrandButton("Second brand", 5117, *wxWHITE, *wxBLACK, *wxBLACK, VTStyle::font_large);
    box->SetCloseButton(Veltrano::Test::SolidBitmap(wxSize(24, 24), *wxRED));
    box->Draw();

    // Both pill styles have a radius of 54 / 2 = 27, but only BUTTON_PILL_BORDER has a border. The
    // last button reaches 1250 + 170 = 1420, past the box's edge at 1300: a row that is too long
    // is neither wrapped nor squeezed.
    struct Expect {
        int id;
        wxPoint position;
        double radius;
        int border;
    } expects[] = {{5116, {650, 622}, 0, 0},
                   {vtMessageBox::ID_AFFIRMATIVE, {850, 622}, 27, 1},
                   {10000, {1050, 622}, 27, 0},
                   {5102, {1250, 622}, 0, 0}};
    for (const Expect& e : expects) {
        ODBmpButton* button = box->Button(e.id);
        ASSERT_NE(button, nullptr) << e.id;
        EXPECT_EQ(button->GetPosition(), e.position) << e.id;
        EXPECT_EQ(button->GetSize(), BUTTON);
        EXPECT_EQ(button->m_radius, e.radius) << e.id;
        EXPECT_EQ(button->m_borderWidth, e.border) << e.id;
    }
    EXPECT_EQ(box->FindWindow(5117), nullptr) << "a second brand button is not added";
    ODBmpButton* close = box->Button(vtMessageBox::ID_CLOSE);
    ASSERT_NE(close, nullptr);
    // The image's right edge stands one padding inside the box's edge at 620 + 680 = 1300, and its
    // top 5 below the box's top at 374.
    EXPECT_EQ(close->GetPosition(), wxPoint(620 + 680 - 24 - VTStyle::padding_almost_none, 374 + 5));

    box->ClearButtons();
    for (int id : {5116, 5102, vtMessageBox::ID_AFFIRMATIVE}) {
        EXPECT_EQ(box->FindWindow(id), nullptr) << id;
    }
    // Comparing pointers shows that it is the same window and not a new one made under the same
    // id.
    EXPECT_EQ(box->Button(vtMessageBox::ID_CLOSE), close) << "the close button stays";
    box->Destroy();
}

TEST_F(MessageBoxTest, SetSizeChangesOnlyTheBoxUnderTheOverlay) {
    Box* box = MakeBox(true);
    box->Show();
    // Showing the box renders it later, from the event loop, so the baseline is taken after the
    // first render.
    ASSERT_TRUE(Pump([&] { return box->renders > 0; }));
    const int renders = box->renders;
    box->SetSize(BOX);
    EXPECT_EQ(box->renders, renders) << "same size: nothing to render";
    box->SetSize(500, 300);
    EXPECT_EQ(box->GetContentSize(), wxSize(500, 300));
    EXPECT_EQ(box->GetSize(), wxGetDisplaySize());
    // No events are pumped since the call, so the render happens inside SetSize() itself, and just
    // once.
    EXPECT_EQ(box->renders, renders + 1);
    box->SetSize(-1, 200);
    EXPECT_EQ(box->GetContentSize(), wxSize(500, 200)) << "a single -1 keeps that side";
    box->Centre();
    EXPECT_EQ(box->GetContentSize(), wxSize(500, 200));
    box->Destroy();
}

TEST_F(MessageBoxTest, OnScreenShowModalReturnsTheIdOfTheClickedButton) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    // The results are written as numbers, so renumbering the ids fails here.
    struct Case {
        int click;
        int expected;
    } cases[] = {{vtMessageBox::ID_CLOSE, 5101}, {vtMessageBox::ID_AFFIRMATIVE, 5100}};
    for (const Case& c : cases) {
        Box* box = MakeBox(true);
        box->SetCloseButton(Veltrano::Test::SolidBitmap(wxSize(30, 30), *wxRED));
        box->AddButton("OK", vtMessageBox::ID_AFFIRMATIVE, VTStyle::color_master, *wxWHITE, VTStyle::color_master,
                       VTStyle::font_large, vtMessageBox::BUTTON_PILL);
        EXPECT_EQ(ShowModalAndClick(box, c.click), c.expected);
        EXPECT_FALSE(box->IsShown());
        box->Destroy();
        // Lets the destroyed box really go before the next one opens, since top-level windows are
        // deleted from the event loop.
        PumpFor(100);
    }
}

// A window holding a box as a toolbox page does: it gives the box up in its destructor.
class BoxOwner : public wxPanel {
public:
    // MakeBox leaves the box without a parent; Reparent() then makes it a child of the panel, and
    // the pointer is kept for the destructor.
    explicit BoxOwner(wxWindow* parent) : wxPanel(parent), box(MakeBox(false)) {
        box->Reparent(this);
        AddTwoButtons(box);
    }
    // Runs before the base class destroys the panel's children, so the pointer still refers to a
    // living box here.
    ~BoxOwner() override { box->Destroy(); }
    Box* box;
};

// A window of the program that comes up while a question runs (a tile's strip placed again, the
// speaker's frame shown, the main frame presented: the box first, then the window, as a slow
// client orders them) ends beneath the box's mask, as the X server stacks them; a window of the
// box's own stays above it.
TEST_F(MessageBoxTest, WindowsShownOrRaisedWhileAQuestionRunsEndBeneathIt) {
    enum class Act { Show, RaiseWithoutFocus, Present, ShowPopup, ShowInsideTheBox };
    const struct {
        const char* name;
        Act act;
    } cases[] = {{"a frame shown", Act::Show},
                 {"a frame raised without the focus", Act::RaiseWithoutFocus},
                 {"a frame presented by the toolkit", Act::Present},
                 {"a popup shown", Act::ShowPopup},
                 {"a window of the box shown", Act::ShowInsideTheBox}};
    wxPanel* host = MakeHost(wxPoint(0, 0), wxSize(400, 300));
    ShowFrame();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Box* box = MakeBox(true);
        AddTwoButtons(box);
        wxWindow* window = nullptr;
        if (c.act == Act::ShowPopup) {
            window = new wxPopupWindow(host);
        } else {
            // The parent decides the expected outcome: a frame owned by the box stays above it, a
            // frame without a parent ends beneath it.
            window = new wxFrame(c.act == Act::ShowInsideTheBox ? static_cast<wxWindow*>(box) : nullptr,
                                 wxID_ANY, "", wxPoint(20, 20), wxDefaultSize, wxBORDER_NONE);
        }
        window->SetSize(20, 20, 200, 120);
        window->SetBackgroundColour(*wxRED);
        // Raising makes sense for a window already on screen, so these two are shown before the
        // question opens. In the other cases the window first appears while the loop runs.
        const bool shownBefore = c.act == Act::RaiseWithoutFocus || c.act == Act::Present;
        if (shownBefore) {
            window->Show();
            ASSERT_TRUE(PumpUntilViewable(window));
        }
        // Places in the X server's stack (bottom first), once both are viewable.
        const auto places = [&] {
            const std::vector<unsigned long> order = Veltrano::Test::StackingOrder();
            const auto at = [&](wxWindow* w) {
                // A window missing from the stack gives -1, which the checks after the loop
                // report.
                const auto found = std::find(order.begin(), order.end(), Veltrano::Test::NativeWindowId(w));
                return found == order.end() ? -1 : static_cast<int>(found - order.begin());
            };
            return std::make_pair(at(box), at(window));
        };
        const bool windowAbove = c.act == Act::ShowInsideTheBox;
        // Bounds the wait inside the modal loop: past this time the question is ended whatever the
        // order is, and the checks below then fail with the last places seen.
        const long long end = Veltrano::Test::NowMs() + Veltrano::Test::WaitBoundMs(5000);
        bool acted = false;
        std::pair<int, int> last(-1, -1);
        // Acts only once the box is modal and visible, so that the window really comes after it.
        // Both RunWhen objects must exist before ShowModal() blocks.
        Veltrano::Test::RunWhen act(
            [&] { return box->IsModal() && !Veltrano::Test::ViewableScreenRect(box).IsEmpty(); },
            [&] {
                acted = true;
                if (c.act == Act::RaiseWithoutFocus) {
                    RaiseWithoutFocus(window);
                } else if (c.act == Act::Present) {
                    window->Raise();
                } else {
                    window->Show();
                }
            });
        Veltrano::Test::RunWhen answer(
            [&] {
                // Read again on each round until the order is right, because stacking settles some
                // time after the request. If the window never becomes viewable, `last` keeps its
                // -1 values and the test fails.
                if (!acted) return false;
                if (Veltrano::Test::ViewableScreenRect(window).IsEmpty())
                    return Veltrano::Test::NowMs() > end;
                last = places();
                return (last.second > last.first) == windowAbove || Veltrano::Test::NowMs() > end;
            },
            [&] { box->EndModal(vtMessageBox::ID_CANCEL); });
        EXPECT_EQ(box->ShowModal(), vtMessageBox::ID_CANCEL);
        EXPECT_TRUE(acted);
        EXPECT_GE(last.first, 0);
        EXPECT_GE(last.second, 0);
        EXPECT_EQ(last.second > last.first, windowAbove)
            << "box at " << last.first << ", the window at " << last.second << " in the stack";
        // The window goes first: in the last case it is a child of the box and would be destroyed
        // along with it, leaving this pointer dangling.
        window->Destroy();
        box->Destroy();
        Pump(50);
    }
}

// The owner destroyed by a step that runs inside its question's loop (the meeting ended): the
// question ends as closed, and the box outlives its loop (deleted under it, the loop's return
// would write freed memory) and goes afterwards.
TEST_F(MessageBoxTest, AnOwnerDestroyedWhileItsQuestionIsOpenLeavesTheBoxUntilTheLoopHasReturned) {
    auto* owner = new BoxOwner(MakeHost(wxPoint(0, 0), wxSize(200, 100)));
    Box* box = owner->box;
    // Turns null by itself when the box is deleted, so it can be tested at a time when the plain
    // pointer may dangle.
    const wxWeakRef<vtMessageBox> alive(box);
    // The condition first holds inside ShowModal(), so the owner is destroyed from within the loop
    // of its own question.
    Veltrano::Test::RunWhen destroy([box] { return box->IsModal(); }, [owner] { owner->Destroy(); });
    const int answer = box->ShowModal();
    EXPECT_TRUE(destroy.Ran());
    EXPECT_EQ(answer, vtMessageBox::ID_CLOSED);
    // ASSERT, because the next lines use the box and must not run if it is gone.
    ASSERT_TRUE(alive) << "deleted under its own loop";
    EXPECT_EQ(box->GetParent(), nullptr) << "taken off the owner that went";
    EXPECT_FALSE(box->IsShown());
    EXPECT_TRUE(Pump([&] { return !alive; }, 5000)) << "deleted once its loop has returned";
}

// Closing a window's questions ends those owned by the window or by a window inside it, also
// under another question's loop, and leaves other questions alone; a step after the questions
// runs at once when none is open, else once the outermost loop has returned.
TEST_F(MessageBoxTest, AWindowsQuestionsCloseWithItAndStepsWaitForTheLoops) {
    wxPanel* host = MakeHost(wxPoint(0, 0), wxSize(200, 100));
    auto* screen = new wxPanel(host);
    auto* inside = new wxPanel(screen);
    auto* other = new wxPanel(host);
    std::vector<std::string> order;
    // No question is open yet, so the step has to run before the call returns; nothing is pumped
    // before the check.
    vtMessageBox::AfterQuestions([&] { order.push_back("at once"); });
    EXPECT_EQ(order, std::vector<std::string>{"at once"});
    order.clear();

    Box* outer = MakeBox(false);  // a prompt over the frame that belongs to `inside`
    Box* inner = MakeBox(false);
    // `other` is a sibling of `screen`, so closing the questions of `screen` must not reach this
    // box.
    inner->Reparent(other);
    AddTwoButtons(outer);
    AddTwoButtons(inner);
    // Opens the second question from within the loop of the first, which nests the two loops.
    Veltrano::Test::RunWhen openInner([outer] { return outer->IsModal(); }, [&] {
        // The argument is evaluated before push_back runs, so the entry is added when the inner
        // loop returns and not when it opens. The outer question is recorded the same way.
        order.push_back("inner " + std::to_string(inner->ShowModal()));
    });
    // Both loops are running here. `outer` was opened for `inside`, a child of `screen`, so it is
    // the one that ends. Its loop lies beneath the inner one and cannot return before it, which
    // gives the order inner, outer, after.
    Veltrano::Test::RunWhen close([inner] { return inner->IsModal(); }, [&] {
        vtMessageBox::CloseQuestionsOf(screen);
        vtMessageBox::AfterQuestions([&] { order.push_back("after"); });
        EXPECT_FALSE(outer->IsModal());
        EXPECT_TRUE(inner->IsModal());
        EXPECT_TRUE(vtMessageBox::QuestionOpen());
        inner->EndModal(vtMessageBox::ID_AFFIRMATIVE);
    });
    order.push_back("outer " + std::to_string(outer->ShowModalFor(inside)));
    // The waiting step may need another round of events after the outer loop has returned.
    EXPECT_TRUE(Pump([&] { return order.size() == 3; }, 5000));
    EXPECT_EQ(order, (std::vector<std::string>{"inner 5100", "outer " + std::to_string(vtMessageBox::ID_CLOSED),
                                               "after"}));
    EXPECT_FALSE(vtMessageBox::QuestionOpen());
    outer->Destroy();
}

TEST_F(MessageBoxTest, NonModalButtonsAndTextOptionsAreQueuedToTheParent) {
    wxFrame* owner = new wxFrame(nullptr, wxID_ANY, "");
    int received = 0;
    wxObject* from = nullptr;
    owner->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) {
        received = e.GetId();
        from = e.GetEventObject();
    });
    // Built by hand because MakeBox passes no parent, and here the parent is what receives the
    // events.
    auto* box = new Box(BUTTON, vtMessageBox::STYLE_CENTER, 30, 30, false);
    ASSERT_TRUE(box->Create(owner, BOX));
    AddTwoButtons(box);
    box->AddOption("Privacy policy", 16063, false, 10, VTStyle::font_default, *wxBLUE, true);
    // An ordinary button stays the source of its event, while for a text option the source is the
    // box.
    struct Case {
        int id;
        wxObject* expectedFrom;
    } cases[] = {{vtMessageBox::ID_CANCEL, box->Button(vtMessageBox::ID_CANCEL)}, {16063, box}};
    for (const Case& c : cases) {
        received = 0;
        wxCommandEvent click(wxEVT_BUTTON, c.id);
        click.SetEventObject(box->Button(c.id));
        // The click is handled synchronously, without the pointer. A parent called directly would
        // have set `received` by the time this returns, so the 0 checked next proves the queueing.
        box->Button(c.id)->GetEventHandler()->ProcessEvent(click);
        EXPECT_EQ(received, 0) << "queued, not sent";
        ASSERT_TRUE(Pump([&] { return received == c.id; }));
        EXPECT_EQ(from, c.expectedFrom);
    }
    box->Destroy();
    owner->Destroy();
}

TEST_F(MessageBoxTest, GifIconLoopsThroughItsFramesAndRestartsAfterHideAndShow) {
    const std::string gif = Veltrano::Test::MakeTempDir("gif") + "/spinner.gif";
    // Three plain colours let one pixel tell which frame is drawn, and 100 ms a frame is long
    // enough for the waits to see each of them.
    ASSERT_TRUE(Veltrano::Test::WriteGifAnimation(gif, wxSize(40, 40), {*wxRED, *wxGREEN, *wxBLUE}, 100));
    auto* animation = new Animation;
    ASSERT_TRUE(animation->LoadFile(wxString::FromUTF8(gif)));

    Box* box = MakeBox(false);
    box->SetIcon(animation);
    EXPECT_FALSE(box->Animating()) << "plays only while shown";
    box->Show();
    // Five entries cover a full round and the wrap back to the start: 0, 1, 2, 0, 1. Record() sits
    // in the condition because that is what runs on every round of the wait.
    ASSERT_TRUE(Pump([&] { box->Record(); return box->frames.size() >= 5; }, 10000));
    const std::vector<unsigned> first(box->frames.begin(), box->frames.begin() + 5);
    EXPECT_EQ(first[0], 0u);
    for (size_t i = 1; i < first.size(); ++i) {
        EXPECT_EQ(first[i], (first[i - 1] + 1) % 3) << "frame " << i;
    }

    // The icon shows the frame store: the colour of the frame being shown.
    const wxImage image = box->DrawContent().ConvertToImage();
    const wxColour frameColour[] = {*wxRED, *wxGREEN, *wxBLUE};
    // With the box as its own display the origin is (0, 0), so the result is a position in the
    // bitmap. The icon's left is (680 - 40) / 2 = 320, and adding 20 samples its middle column.
    const auto top = vtMessageBox::LayoutText(BOX, BOX, BUTTON, 30, 30, 30, wxSize(40, 40), 0, 0, 0, 0, 0);
    const wxColour icon = Veltrano::Test::PixelWithAlpha(image, top.iconX + 20, top.iconY + 20);
    // No events run between the render and this line, so the timer cannot have moved on to another
    // frame in the meantime.
    EXPECT_EQ(icon, frameColour[box->Frame()]);

    box->Hide();
    EXPECT_EQ(box->Frame(), 0u);
    EXPECT_FALSE(box->Animating());
    // Drops the frames of the first run, so that entry 0 is the first frame after the second
    // Show().
    box->frames.clear();
    box->Show();
    ASSERT_TRUE(Pump([&] { box->Record(); return box->frames.size() >= 2; }, 10000));
    EXPECT_EQ(box->frames[0], 0u) << "restarts from the first frame";
    EXPECT_EQ(box->frames[1], 1u);
    box->Destroy();
}

TEST_F(MessageBoxTest, AnimationFramesOverTheMaskRepaintOnlyTheIconAndTheMaskRendersOncePerShow) {
    // The mask's alpha is read back from the window's pixels below, which takes a visual with an
    // alpha channel.
    if (!Veltrano::Test::ScreenHasRgbaVisual()) {
        GTEST_SKIP() << "this display has no RGBA visual";
    }
    const std::string gif = Veltrano::Test::MakeTempDir("gif") + "/spinner.gif";
    ASSERT_TRUE(Veltrano::Test::WriteGifAnimation(gif, wxSize(40, 40), {*wxRED, *wxGREEN, *wxBLUE}, 100));
    auto* animation = new Animation;
    ASSERT_TRUE(animation->LoadFile(wxString::FromUTF8(gif)));
    // Laid out as alpha, red, green, blue from the high byte down, in the order of the GIF's
    // frames.
    const uint32_t frameColour[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};

    Box* box = MakeBox(true);
    box->SetIcon(animation);
    box->Show();
    // Also waits for the native window, whose id is needed to read its pixels. By the second frame
    // the full render of the mask is done, so the count taken next is a steady baseline.
    ASSERT_TRUE(Pump([&] { box->Record(); return box->frames.size() >= 2 && Veltrano::Test::NativeWindowId(box) != 0; }, 10000));
    const int fullRenders = box->renders;
    ASSERT_TRUE(Pump([&] { box->Record(); return box->frames.size() >= 6; }, 10000));
    EXPECT_EQ(box->renders, fullRenders) << "frames render the icon's area, not the display-sized mask";
    // Six entries mean at least five frame changes, yet just three renders of the icon's area, one
    // for each frame of the GIF.
    EXPECT_EQ(box->partRenders, 3) << "each frame's look is rendered once, then reused";

    const wxRect icon = box->IconRect();
    ASSERT_EQ(icon.GetSize(), wxSize(40, 40));
    const wxRect screen(wxPoint(0, 0), box->GetSize());
    const unsigned long xid = Veltrano::Test::NativeWindowId(box);
    // The window's pixels once the frame being held shows in the icon.
    const auto shown = [&](XPixels& pixels) {
        // Reads again until the icon's middle has the colour of the current frame, because the
        // frame number changes before the X server has the new pixels.
        return Pump([&] {
            return Veltrano::Test::ReadDrawable(xid, screen, pixels) &&
                   pixels.At(icon.x + 20, icon.y + 20) == frameColour[box->Frame()];
        });
    };
    // Frames must stand still while the pixels are read, or the two snapshots could differ by more
    // than one frame.
    box->Pause();
    XPixels before, after;
    ASSERT_TRUE(shown(before)) << std::hex << before.At(icon.x + 20, icon.y + 20);
    const unsigned frame = box->Frame();
    box->NextFrame();
    // Frame() changes from the event loop, so the single step has to be waited for before the
    // animation is held again.
    ASSERT_TRUE(Pump([&] { return box->Frame() != frame; }));
    box->Pause();
    ASSERT_TRUE(shown(after)) << std::hex << after.At(icon.x + 20, icon.y + 20);
    EXPECT_EQ(after.At(10, 10), 0x7F000000u) << "the mask stays";
    wxRect changed;
    // Grows a rectangle around all pixels that differ between the two snapshots; a repaint that
    // altered anything outside the icon would stretch it past the icon's edges.
    for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x) {
            if (before.At(x, y) != after.At(x, y)) {
                changed = changed.IsEmpty() ? wxRect(x, y, 1, 1) : changed.Union(wxRect(x, y, 1, 1));
            }
        }
    }
    // Guards the next check: without a change the rectangle would say nothing about where the
    // repaint went.
    EXPECT_FALSE(changed.IsEmpty());
    EXPECT_TRUE(icon.Contains(changed)) << "changed " << changed.x << "," << changed.y << " " << changed.width << "x"
                                        << changed.height;

    // Shown again: one full render puts the mask back, then frames again repaint the icon.
    box->Hide();
    box->frames.clear();
    box->Show();
    ASSERT_TRUE(Pump([&] { box->Record(); return box->frames.size() >= 3; }, 10000));
    EXPECT_GT(box->renders, fullRenders);
    box->Destroy();
}

TEST_F(MessageBoxTest, AnimationThatDidNotLoadLeavesTheStillIcon) {
    Box* box = MakeBox(false);
    box->SetIcon(Veltrano::Test::SolidBitmap(wxSize(30, 30), *wxRED));
    auto* missing = new Animation;
    EXPECT_FALSE(missing->LoadFile("no/such/spinner.gif"));
    box->SetIcon(missing);
    // The cast picks the overload for animations. Neither a failed load nor null may remove the
    // bitmap set before.
    box->SetIcon(static_cast<Animation*>(nullptr));
    box->Show();
    PumpFor(100);
    EXPECT_FALSE(box->Play());
    EXPECT_FALSE(box->Animating());
    const wxImage image = box->DrawContent().ConvertToImage();
    // The icon's left is (680 - 30) / 2 = 325, so the sampled column is 340, the middle of the
    // box.
    const auto top = vtMessageBox::LayoutText(BOX, BOX, BUTTON, 30, 30, 30, wxSize(30, 30), 0, 0, 0, 0, 0);
    EXPECT_EQ(Veltrano::Test::PixelWithAlpha(image, top.iconX + 15, top.iconY + 15), *wxRED) << "the still icon is drawn";
    box->Destroy();
}

TEST_F(MessageBoxTest, OptionsAreCheckBoxesReadBackUntilCleared) {
    const std::string dir = Veltrano::Test::MakeTempDir("res");
    // Images are looked up under a relative path, so an empty working directory makes the check
    // box marks missing.
    Veltrano::Test::WorkingDirectory cwd(dir);
    const wxFont font = VTStyle::font_default;

    // No mark image: the check box is sized as its text.
    Box* box = MakeBox(true);
    box->AddOption("Mute on entry", 9999, true, 10, font, *wxBLACK);
    auto* option = box->Button(9999);
    ASSERT_NE(option, nullptr);
    wxCoord tw = 0, th = 0;
    {
        // Measures with the option's own device context and font, so the expected size follows the
        // fonts installed on the machine and needs no fixed numbers.
        wxClientDC dc(option);
        dc.SetFont(font);
        dc.GetTextExtent("Mute on entry", &tw, &th);
    }
    EXPECT_EQ(option->GetSize(), wxSize(tw, th));
    EXPECT_TRUE(box->GetOption(9999));
    // An id that was never added reads as unchecked, just like one removed by ClearButtons()
    // below.
    EXPECT_FALSE(box->GetOption(1234));
    EXPECT_EQ(option->GetPosition().x, (1920 - tw) / 2) << "centred";
    box->ClearButtons();
    EXPECT_FALSE(box->GetOption(9999));
    box->Destroy();

    // With the marks: mark, gap and text side by side.
    wxFileName::Mkdir(wxString::FromUTF8(dir) + "/res/meeting", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    // The marks must exist before AddOption(), since the option's size, checked right after it,
    // includes them. Two colours make the states distinguishable in the render.
    Veltrano::Test::SolidBitmap(wxSize(40, 40), *wxBLUE).SaveFile(wxString::FromUTF8(dir) + "/res/meeting/noselect.png", wxBITMAP_TYPE_PNG);
    Veltrano::Test::SolidBitmap(wxSize(40, 40), *wxGREEN).SaveFile(wxString::FromUTF8(dir) + "/res/meeting/selected.png", wxBITMAP_TYPE_PNG);
    box = MakeBox(true);
    box->AddOption("Mute on entry", 9999, false, 10, font, *wxBLACK);
    option = box->Button(9999);
    ASSERT_NE(option, nullptr);
    // Each side of the mark is 20 times the screen scale, cut to whole pixels, whatever the size
    // of the image file (40 here).
    const wxSize mark(static_cast<int>(CalcScreenScale() * 20), static_cast<int>(CalcScreenScale() * 20));
    EXPECT_EQ(option->GetSize(), wxSize(tw + mark.x + VTStyle::padding_almost_none, std::max(th, mark.y)));
    EXPECT_FALSE(box->GetOption(9999));
    option->SetSelected(true);
    EXPECT_TRUE(box->GetOption(9999));
    // Column 2 lies inside the mark at the option's left edge, before the gap and the text.
    const wxImage checked = option->DrawContent().ConvertToImage();
    EXPECT_EQ(Veltrano::Test::PixelWithAlpha(checked, 2, option->GetSize().y / 2), *wxGREEN) << "selected mark";
    box->Destroy();
}

// An extended message of several lines: each line is drawn on a row of its own, all of them
// between the main message and the button row and inside the box, the block centred on the
// widest line, and an option goes below the last line.
TEST_F(MessageBoxTest, ExtendedMessageOfSeveralLinesDrawsEveryLineAboveTheButtons) {
    const wxColour extendColour(255, 0, 0);
    const int lineSpacing = 8;
    Box* box = MakeBox(false);
    box->SetExtendMessage("First line of the note\nSecond, the longest line of all three\nThird", 12,
                          VTStyle::font_large, extendColour, lineSpacing);
    AddTwoButtons(box);
    box->AddOption("Privacy policy", 16063, false, 10, VTStyle::font_default, *wxBLUE, true);
    const wxImage image = box->DrawContent().ConvertToImage();
    ASSERT_TRUE(image.IsOk());
    ASSERT_EQ(image.GetSize(), BOX);

    // Rows holding the main message's (black) and the extended message's (red) ink, and the
    // columns of the red ink.
    const auto isRed = [&](int x, int y) {
        // The thresholds leave room for antialiasing: pixels blended halfway into the white
        // background count as no ink.
        return image.GetRed(x, y) > 180 && image.GetGreen(x, y) < 90 && image.GetBlue(x, y) < 90;
    };
    const auto isBlack = [&](int x, int y) {
        return image.GetRed(x, y) < 90 && image.GetGreen(x, y) < 90 && image.GetBlue(x, y) < 90;
    };
    int messageBottom = -1;
    int redLeft = BOX.x, redRight = -1;
    std::vector<std::pair<int, int>> bands;  // [first, last] row of each run of red rows
    for (int y = 0; y < BOX.y; ++y) {
        bool red = false;
        for (int x = 0; x < BOX.x; ++x) {
            // Black counts until the first red band is stored, which happens after its row has
            // been scanned. Black on the row where red begins is therefore still noted, and an
            // overlap of the two texts fails the check below.
            if (isBlack(x, y) && bands.empty()) {
                messageBottom = y;
            }
            if (isRed(x, y)) {
                red = true;
                redLeft = std::min(redLeft, x);
                redRight = std::max(redRight, x);
            }
        }
        if (red) {
            // A red row directly below the last band extends it, any other starts a new one: rows
            // 10, 11 and 14 give [10, 11] and [14, 14].
            if (!bands.empty() && bands.back().second == y - 1) {
                bands.back().second = y;
            } else {
                bands.emplace_back(y, y);
            }
        }
    }
    ASSERT_EQ(bands.size(), 3u) << "one run of rows per line";
    EXPECT_GT(messageBottom, 0) << "the main message is drawn";
    EXPECT_GT(bands.front().first, messageBottom) << "the lines follow the main message";
    // Subtracts the last inked row of one line from the first of the next, so the line spacing is
    // a lower bound; the font's own blank rows add to it.
    EXPECT_GE(bands[1].first - bands[0].second, lineSpacing);
    EXPECT_GE(bands[2].first - bands[1].second, lineSpacing);
    // The longest line sets both extremes, so their middle should be the box's middle at 340. The
    // tolerance covers the blank margins that glyphs have at their sides.
    EXPECT_NEAR((redLeft + redRight) / 2.0, BOX.x / 2.0, 3.0) << "the block is centred on its widest line";

    const wxRect inside(wxPoint(0, 0), BOX);
    for (int id : {vtMessageBox::ID_AFFIRMATIVE, vtMessageBox::ID_CANCEL, 16063}) {
        // Without an overlay the window is the box itself, so button rectangles and bitmap rows
        // share the same coordinates.
        const wxRect rect = box->Button(id)->GetRect();
        EXPECT_TRUE(inside.Contains(rect)) << id;
        EXPECT_GT(rect.GetTop(), bands.back().second) << id << " overlaps the last line";
    }
    EXPECT_LT(box->Button(16063)->GetRect().GetBottom(), box->Button(vtMessageBox::ID_CANCEL)->GetRect().GetTop())
        << "the option stands above the button row";
    box->Destroy();
}
