/*
 * A message box painted by hand, with real child windows for its buttons and options, and
 * optionally a mask over the whole display around it. Setters record texts and images; a full
 * render lays them out, remembers where the icon and the options go, and then moves the children.
 * An animated icon is composed frame by frame into a backing store by a one-shot timer, normally
 * repainting just the icon's area. Modal runs are tracked in a shared stack of open questions,
 * which decides how a box is ended or destroyed while others run above it and when postponed steps
 * may run.
 */
#include "view/widget/MessageBox.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/log.h>

#include "util/Log.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Stacking.h"
#include "view/widget/Style.h"

namespace Veltrano {

namespace {

// Cuts towards zero to get whole pixels: 62.9 gives 62 and -0.5 gives 0.
int Trunc(double value) {
    return static_cast<int>(std::trunc(value));
}

// The boxes running their modal loop, innermost last.
std::vector<vtMessageBox*>& OpenQuestions() {
    static std::vector<vtMessageBox*> open;
    return open;
}

// What waits for the open questions to return.
std::vector<std::function<void()>>& StepsAfterQuestions() {
    static std::vector<std::function<void()>> steps;
    return steps;
}

void RunStepsAfterQuestions() {
    // A question opened since the steps were queued: they wait for it as well.
    if (!OpenQuestions().empty()) {
        return;
    }
    std::vector<std::function<void()>> steps;
    // Swapped into a local list first, because a step may open a question and queue further steps,
    // which would change the list while it is being walked.
    steps.swap(StepsAfterQuestions());
    for (auto& step : steps) {
        step();
    }
}

// The window itself counts as inside. Parents are followed across dialogs too, so a window in a
// dialog that belongs to root is inside root; a null window is not.
bool Inside(wxWindow* window, const wxWindow* root) {
    for (; window; window = window->GetParent()) {
        if (window == root) {
            return true;
        }
    }
    return false;
}

}  // namespace

vtMessageBox::vtMessageBox(const wxSize& buttonSize, Style style, int margin, int buttonGap, bool overlay)
    : m_maskColour(*wxBLACK),
      m_borderColour(VTStyle::color_border),
      m_style(style),
      m_buttonSize(buttonSize),
      m_margin(margin),
      m_buttonGap(buttonGap),
      m_topMargin(margin),
      m_overlay(overlay) {
    Bind(wxEVT_SHOW, &vtMessageBox::OnShow, this);
    Bind(wxEVT_ACTIVATE, &vtMessageBox::OnActivate, this);
    // The timer is its own event handler, so its ticks reach OnTimer without passing through the
    // dialog's event handling.
    m_timer.SetOwner(&m_timer);
    m_timer.Bind(wxEVT_TIMER, &vtMessageBox::OnTimer, this);
}

vtMessageBox::~vtMessageBox() {
    m_timer.Stop();
    if (m_animation) {
        m_animation->DecRef();
        m_animation = nullptr;
    }
}

bool vtMessageBox::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                          const wxSize& size, long style, const wxString& name) {
    // While this is set, DoSetSize hands sizes straight to the toolkit and leaves m_contentSize
    // alone. With the overlay the dialog thus takes the size of the display, while the size asked
    // for becomes that of the box inside it.
    m_creating = true;
    const bool created = OwnerDrawWindow<wxDialog>::Create(parent, id, title, pos,
                                                           m_overlay ? wxGetDisplaySize() : size, style, name);
    m_creating = false;
    // Recorded after the toolkit's own sizing, which must not change the box.
    m_contentSize = size;
    return created;
}

void vtMessageBox::DoSetSize(int x, int y, int width, int height, int sizeFlags) {
    if (m_overlay && !m_creating && (sizeFlags & wxSIZE_ALLOW_MINUS_ONE) && wxSize(width, height) == GetSize()) {
        // The toolkit's centring and moves pass the dialog's own size: the box stays as it is.
        return;
    }
    // Without the overlay the dialog and the box change together. With it the dialog keeps its
    // size, the position is dropped and only the box inside changes.
    if (m_creating || !m_overlay) {
        OwnerDrawWindow<wxDialog>::DoSetSize(x, y, width, height, sizeFlags);
        if (m_creating) {
            return;
        }
    }
    if (width == -1 && height == -1) {
        return;
    }
    // A single -1 keeps that side of the box.
    const wxSize size(width == -1 ? m_contentSize.x : width, height == -1 ? m_contentSize.y : height);
    if (size == m_contentSize) {
        return;
    }
    m_contentSize = size;
    Draw();
}

void vtMessageBox::SetMessage(const wxString& text, int spacing) {
    // Only recorded here; the text shows with the next render.
    m_message = text;
    m_messageSpacing = spacing;
}

void vtMessageBox::SetExtendMessage(const wxString& text, int gap, const wxFont& font, const wxColour& colour,
                                    int lineSpacing) {
    m_extendMessage = text;
    m_extendGap = gap;
    m_extendFont = font;
    m_extendColour = colour;
    m_extendLineSpacing = lineSpacing;
}

void vtMessageBox::SetIcon(const wxBitmap& bitmap) {
    Stop();
    DropKeptFrames();
    if (m_animation) {
        m_animation->DecRef();
        m_animation = nullptr;
    }
    // Paint prefers a valid backing store to m_icon, so the last frame of an earlier animation
    // would hide the new bitmap if it stayed.
    m_backingStore = wxNullBitmap;
    m_icon = bitmap;
}

void vtMessageBox::SetIcon(Animation* animation) {
    Stop();
    DropKeptFrames();
    if (m_animation) {
        m_animation->DecRef();
    }
    // The box takes over a reference of the caller: none is added here, and the next SetIcon or
    // the destructor gives it up.
    m_animation = animation;
    m_backingStore = wxNullBitmap;
    // An animation without frames (a spinner file that did not load) is no animation.
    if (!m_animation || !m_animation->IsOk() || m_animation->GetFrameCount() == 0) {
        return;
    }
    // The store gets the animation's full size before any frame is composed, so that a layout made
    // in the meantime already reserves the icon's room.
    const wxSize size = m_animation->GetSize();
    if (size.x > 0 && size.y > 0) {
        m_backingStore.Create(size, 32);
    }
    // For a hidden box OnShow starts the animation.
    if (IsShown()) {
        Play();
    }
}

ODBmpButton* vtMessageBox::MakeButton(const wxString& label, const wxColour& background, const wxColour& foreground,
                                      const wxFont& font) {
    // Returned before its window is created, so the caller can still set border and radius. Create
    // then makes it a child of the box.
    auto* button = new ODBmpButton(wxNullBitmap, wxNullBitmap, label, false, false);
    button->DoSetBackground(background, ODBmpButton::State::State_Normal);
    button->SetForegroundColour(foreground);
    button->SetFont(font);
    button->Bind(wxEVT_BUTTON, &vtMessageBox::OnButton, this);
    return button;
}

void vtMessageBox::AddButton(const wxString& label, int id, const wxColour& background, const wxColour& foreground,
                             const wxColour& border, const wxFont& font, ButtonStyle style) {
    ODBmpButton* button = MakeButton(label, background, foreground, font);
    button->DoSetBorderColour(border, ODBmpButton::State::State_Normal);
    // The pill and the square styles keep their own border width; the other styles get a one-pixel
    // border.
    if (style != BUTTON_PILL && style != BUTTON_SQUARE) {
        button->m_borderWidth = 1;
    }
    if (style == BUTTON_PILL_BORDER || style == BUTTON_PILL) {
        // Half the height makes the ends round: a button 36 high gets radius 18.
        button->m_radius = m_buttonSize.y / 2;
    }
    button->Create(this, id, wxDefaultPosition, m_buttonSize, wxBORDER_NONE | wxTAB_TRAVERSAL);
    m_buttons.push_back(button);
    // The whole row moves, since one more button changes its total width.
    AdjustButtonPositions();
}

void vtMessageBox::AddBrandButton(const wxString& label, int id, const wxColour& background,
                                  const wxColour& foreground, const wxColour& /*border*/, const wxFont& font) {
    // There is one at most; a second call is ignored. It stays out of m_buttons, and the row
    // merely leaves room for it when the buttons stand on the left.
    if (m_brandButton) {
        return;
    }
    m_brandButton = MakeButton(label, background, foreground, font);
    const wxPoint origin = BoxOrigin(GetSize(), m_contentSize);
    const wxPoint pos(origin.x + m_margin, origin.y + m_contentSize.y - m_margin - m_buttonSize.y);
    m_brandButton->Create(this, id, pos, m_buttonSize, wxBORDER_NONE | wxTAB_TRAVERSAL);
}

void vtMessageBox::SetCloseButton(const wxBitmap& bitmap) {
    // A later call only changes the image; position and size stay those of the first one.
    if (m_closeButton) {
        m_closeButton->SetBitmap(bitmap, wxTOP);
        return;
    }
    if (!bitmap.IsOk()) {
        // Without its image the button would have no size to click.
        VLOG_WARNING("Message box: no close button without its image.");
        return;
    }
    m_closeButton = new ODBmpButton(wxNullBitmap, bitmap, wxEmptyString, false, false);
    m_closeButton->DoSetBackground(GetBackgroundColour(), ODBmpButton::State::State_Normal);
    m_closeButton->Bind(wxEVT_BUTTON, &vtMessageBox::OnButton, this);
    const wxPoint origin = BoxOrigin(GetSize(), m_contentSize);
    const wxPoint pos(origin.x + m_contentSize.x - bitmap.GetWidth() - VTStyle::padding_almost_none,
                      origin.y + VTStyle::padding_almost_none);
    m_closeButton->Create(this, ID_CLOSE, pos, bitmap.GetSize(), wxBORDER_NONE | wxTAB_TRAVERSAL);
}

void vtMessageBox::AddOption(const wxString& label, int id, bool checked, int margin, const wxFont& font,
                             const wxColour& colour, bool textOnly, bool sameRow) {
    auto* option = new ODBmpButton(wxNullBitmap, wxNullBitmap, label, true, true);
    // Created before it is measured, because the wxClientDC below needs an existing window.
    option->Create(this, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL);
    option->SetFont(font);

    wxCoord textW = 0, textH = 0;
    {
        wxClientDC dc(option);
        dc.SetFont(font);
        dc.GetTextExtent(label, &textW, &textH);
    }
    const wxBitmap mark = LoadScaledBitmap(RES_MEETING_NOSELECT_PNG);
    // A missing mark image sizes the option as text only.
    if (textOnly || !mark.IsOk()) {
        option->SetSize(textW, textH);
    } else {
        option->SetSize(textW + mark.GetWidth() + VTStyle::padding_almost_none, std::max(textH, mark.GetHeight()));
    }
    option->m_gap = 0;
    option->DoSetBackground(GetBackgroundColour(), ODBmpButton::State::State_Normal);
    option->DoSetForeground(colour, ODBmpButton::State::State_Normal);
    if (textOnly) {
        // A text-only option works as a link whose click goes on to the parent. One with a mark
        // has no handler here; its state is read with GetOption.
        option->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { OnOption(event); });
    } else {
        option->SetBitmap(mark, wxLEFT);
        option->DoSetBitmap(LoadScaledBitmap(RES_MEETING_SELECTED_PNG), ODBmpButton::State::State_Pressed);
        if (mark.IsOk()) {
            option->m_gap = VTStyle::padding_almost_none;
        }
    }
    option->Draw();
    m_options.emplace_back(margin, option);
    const int height = margin + option->GetSize().y;
    // An option sharing a row only raises the total when it is taller: after 30, an option with
    // margin 8 and height 24 gives 32 on the same row and 62 on a new one.
    m_optionsHeight = sameRow ? std::max(m_optionsHeight, height) : m_optionsHeight + height;
    // Rendered with the new total first: Paint sets m_optionsTop, from which AdjustOptionPositions
    // below starts.
    Draw();
    option->SetSelected(checked);
    AdjustOptionPositions();
}

bool vtMessageBox::GetOption(int id) const {
    for (const auto& entry : m_options) {
        if (entry.second->GetId() == id) {
            return entry.second->IsSelected();
        }
    }
    // An unknown id reads the same as an option that is not selected.
    return false;
}

void vtMessageBox::ClearButtons() {
    for (ODBmpButton* button : m_buttons) {
        button->Destroy();
    }
    m_buttons.clear();
    for (auto& entry : m_options) {
        entry.second->Destroy();
    }
    m_options.clear();
    if (m_brandButton) {
        m_brandButton->Destroy();
        m_brandButton = nullptr;
    }
    // Zeroed so the next layout reserves no room for options. The close button stays, and nothing
    // is rendered here.
    m_optionsHeight = 0;
}

wxPoint vtMessageBox::BoxOrigin(const wxSize& dialog, const wxSize& content) {
    // A 400x200 box in a 1920x1080 dialog starts at 760, 440; when both sizes are equal, as
    // without the overlay, it starts at 0, 0.
    return wxPoint((dialog.x - content.x) / 2, (dialog.y - content.y) / 2);
}

std::vector<wxPoint> vtMessageBox::RowPositions(int style, const wxSize& dialog, const wxSize& content,
                                                const wxSize& button, int margin, int gap, size_t count, bool brand) {
    const wxPoint origin = BoxOrigin(dialog, content);
    const int n = static_cast<int>(count);
    // Two buttons 100 wide with gap 20 take 220. In a box 400 wide at origin 0 with margin 16, the
    // row starts at 90 when centred, at 164 on the right, and on the left at 16, or at 136 beside
    // a brand button. With no buttons the total means nothing, but the result is empty.
    const int total = n * button.x + (n - 1) * gap;
    const int y = origin.y + content.y - margin - button.y;
    int x;
    if (style == STYLE_CENTER) {
        x = origin.x + (content.x - total) / 2;
    } else if (style == STYLE_RIGHT) {
        x = origin.x + content.x - total - margin;
    } else {
        x = origin.x + margin + (brand ? button.x + gap : 0);
    }
    std::vector<wxPoint> positions;
    for (int i = 0; i < n; ++i) {
        positions.emplace_back(x + i * (button.x + gap), y);
    }
    return positions;
}

vtMessageBox::TextTop vtMessageBox::LayoutText(const wxSize& dialog, const wxSize& content, const wxSize& button,
                                               int margin, int buttonGap, int topMargin, const wxSize& iconSize,
                                               double messageHeight, int messageSpacing, double extendHeight,
                                               int extendGap, int optionsHeight) {
    const wxPoint origin = BoxOrigin(dialog, content);
    const double rest = messageHeight + messageSpacing + extendHeight + extendGap + optionsHeight;
    TextTop top;
    if (iconSize.x <= 0 || iconSize.y <= 0) {
        // Centres the text block between the top margin and the button row. At origin 0 with
        // content height 200, margins 16, button height 36 and a block of 40, the row starts at
        // 148 and the text at (148 - 40 + 16) / 2 = 62, which leaves 46 above and 46 below.
        top.messageTop = Trunc(origin.y + ((content.y - margin - button.y) - rest + topMargin) * 0.5);
        return top;
    }
    // The icon joins the centred block and the button gap is kept free as well. With the same
    // numbers, an icon 48 high and a gap of 20, the icon starts at (80 - 40 + 16) / 2 = 28 and the
    // message at 28 + 48 + 16 = 92.
    top.iconY = Trunc(origin.y + ((content.y - iconSize.y - margin - buttonGap - button.y) - rest + topMargin) * 0.5);
    top.iconX = origin.x + (content.x - iconSize.x) / 2;
    top.messageTop = top.iconY + iconSize.y + topMargin;
    return top;
}

wxBitmap vtMessageBox::DrawContent() {
    // The box may look different now (texts, colours, the icon's place).
    m_framesShown.clear();
    const wxSize size = GetSize();
    const wxBitmap bitmap = RenderTransparent(size, [&](wxGraphicsContext& gc) { Paint(gc, size); });
    if (bitmap.IsOk()) {
        // Only after painting, because Paint works out m_optionsTop.
        AdjustOptionPositions();
        AdjustButtonPositions();
    }
    return bitmap;
}

wxBitmap vtMessageBox::DrawArea(const wxRect& area) {
    const wxSize size = GetSize();
    return RenderTransparent(area.GetSize(), [&](wxGraphicsContext& gc) {
        // Paint works in dialog coordinates; the shift puts the area's corner at 0, 0 of the small
        // bitmap. The texts are laid out again only when the area touches the place they had in
        // the last full render.
        gc.Translate(-area.x, -area.y);
        Paint(gc, size, area.Intersects(m_textRect));
    });
}

void vtMessageBox::Paint(wxGraphicsContext& gc, const wxSize& size, bool withText) {
    const wxPoint origin = BoxOrigin(size, m_contentSize);
    const int cw = m_contentSize.x, ch = m_contentSize.y;
    if (m_overlay) {
        gc.SetBrush(wxBrush(wxColour(m_maskColour.Red(), m_maskColour.Green(), m_maskColour.Blue(), m_maskAlpha)));
        gc.SetPen(*wxTRANSPARENT_PEN);
        gc.DrawRectangle(0, 0, size.x, size.y);
    }
    gc.SetBrush(wxBrush(GetBackgroundColour()));
    gc.SetPen(m_borderWidth > 0 ? wxPen(m_borderColour, m_borderWidth) : *wxTRANSPARENT_PEN);
    // The border width comes off the size so that the right and bottom strokes stay inside the
    // box.
    gc.DrawRoundedRectangle(origin.x, origin.y, cw - m_borderWidth, ch - m_borderWidth, VTStyle::radius_default);

    const wxBitmap& icon = m_backingStore.IsOk() ? m_backingStore : m_icon;
    const wxSize iconSize = icon.IsOk() ? icon.GetSize() : wxSize(0, 0);
    if (!withText) {
        // Nothing but the icon changed since the last full render, which placed it.
        if (icon.IsOk() && m_iconRect.GetSize() == iconSize) {
            gc.DrawBitmap(icon, m_iconRect.x, m_iconRect.y, iconSize.x, iconSize.y);
        }
        return;
    }

    gc.SetFont(GetFont(), GetForegroundColour());
    double msgW = 0, msgH = 0;
    gc.GetTextExtent(m_message, &msgW, &msgH);
    double extW = 0, extH = 0;
    if (!m_extendMessage.empty()) {
        gc.SetFont(m_extendFont, m_extendColour);
        gc.GetTextExtent(m_extendMessage, &extW, &extH);
        // One spacing for each line break: three lines measuring 60 together with spacing 4 count
        // as 68.
        extH += m_extendMessage.Freq('\n') * m_extendLineSpacing;
    }

    const TextTop top = LayoutText(size, m_contentSize, m_buttonSize, m_margin, m_buttonGap, m_topMargin, iconSize,
                                   msgH, m_messageSpacing, extH, m_extendGap, m_optionsHeight);
    // Kept for the partial repaints, which draw the icon here without a new layout.
    m_iconRect = icon.IsOk() ? wxRect(wxPoint(top.iconX, top.iconY), iconSize) : wxRect();
    if (icon.IsOk()) {
        gc.DrawBitmap(icon, top.iconX, top.iconY, iconSize.x, iconSize.y);
    }
    gc.SetFont(GetFont(), GetForegroundColour());
    gc.DrawText(m_message, Trunc(origin.x + (cw - msgW) * 0.5), top.messageTop);
    // Reaches a full box height down from the message, so it covers whatever stands below the
    // message too, such as the extended text.
    m_textRect = wxRect(origin.x, top.messageTop, cw, ch);
    const double y = top.messageTop + msgH;

    if (m_extendMessage.empty()) {
        m_optionsTop = Trunc(y);
    } else {
        gc.SetFont(m_extendFont, m_extendColour);
        // Taken once from the width of the whole text: the block is centred, and its lines all
        // start at the same x.
        const int ex = Trunc(origin.x + (cw - extW) * 0.5);
        int ey = Trunc(y + m_extendGap);
        if (m_extendMessage.Find('\n') == wxNOT_FOUND) {
            gc.DrawText(m_extendMessage, ex, ey);
            m_optionsTop = Trunc(ey + extH);
        } else {
            wxString rest = m_extendMessage;
            double lineW = 0, lineH = 0;
            int newline;
            while ((newline = rest.Find('\n')) != wxNOT_FOUND) {
                const wxString line = rest.Left(newline);
                gc.GetTextExtent(line, &lineW, &lineH);
                gc.DrawText(line, ex, ey);
                rest = rest.Mid(newline + 1);
                ey = Trunc(ey + lineH + m_extendLineSpacing);
            }
            gc.DrawText(rest, ex, ey);
            // The last line is not measured; lineH is still that of the line before it.
            m_optionsTop = Trunc(ey + lineH);
        }
    }
}

void vtMessageBox::AdjustButtonPositions() {
    const std::vector<wxPoint> positions = RowPositions(m_style, GetSize(), m_contentSize, m_buttonSize, m_margin,
                                                        m_buttonGap, m_buttons.size(), m_brandButton != nullptr);
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i]->Move(positions[i]);
    }
}

void vtMessageBox::AdjustOptionPositions() {
    // Starts where the last render ended the texts, so a render has to come first. From 100, two
    // options with margin 10 and height 20 go to 110 and 140.
    int y = m_optionsTop;
    for (auto& entry : m_options) {
        y += entry.first;
        ODBmpButton* option = entry.second;
        option->Move(0, y);
        option->CentreOnParent(wxHORIZONTAL);
        y += option->GetSize().y;
    }
}

int vtMessageBox::ShowModal() {
    return ShowModalFor(GetParent());
}

int vtMessageBox::ShowModalFor(wxWindow* owner) {
    // The flags are reset on each run, because the same box may be asked again after an earlier
    // run was closed or ended.
    m_questionOwner = owner;
    m_closed = false;
    m_destroyAfterLoop = false;
    m_loopLeftRunning = false;
    m_asking = true;
    OpenQuestions().push_back(this);
    int answer = 0;
    {
        // Whatever of ours is shown or raised while the question runs stays behind its mask.
        const KeepAboveOwnWindows above(this);
        answer = OwnerDrawWindow<wxDialog>::ShowModal();
    }
    auto& open = OpenQuestions();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    if (!open.empty() && open.back()->m_loopLeftRunning) {
        // Back in the loop of the question below, which was ended while this one ran: the
        // questions are the only nested loops, so the loop running now is that one's.
        open.back()->m_loopLeftRunning = false;
        wxEventLoopBase* const active = wxEventLoopBase::GetActive();
        if (active && wxTheApp && active != wxTheApp->GetMainLoop()) {
            active->Exit(open.back()->GetReturnCode());
        }
    }
    m_asking = false;
    m_questionOwner = nullptr;
    // A close wins over whatever code the loop returned, so the caller can tell it from a button.
    if (m_closed) {
        answer = ID_CLOSED;
    }
    if (m_destroyAfterLoop) {
        // Deleted when idle, after the caller (told by ID_CLOSED) has let go of it.
        OwnerDrawWindow<wxDialog>::Destroy();
    }
    // Only the return of the outermost question lets the steps run; an inner one leaves them
    // waiting.
    if (open.empty() && !StepsAfterQuestions().empty() && wxTheApp) {
        // After the handler that opened the question has returned as well.
        wxTheApp->CallAfter([] { RunStepsAfterQuestions(); });
    }
    return answer;
}

void vtMessageBox::EndModal(int retCode) {
    const auto& open = OpenQuestions();
    // Read before the base call, which ends the modal state. When box A opened box B and A is
    // ended first, the loop running is B's, so A's cannot leave yet; the flag makes ShowModalFor
    // exit A's loop once B has returned.
    const bool runningAbove = m_asking && IsModal() && !open.empty() && open.back() != this;
    OwnerDrawWindow<wxDialog>::EndModal(retCode);
    if (runningAbove) {
        m_loopLeftRunning = true;
    }
}

bool vtMessageBox::Destroy() {
    if (!m_asking) {
        return OwnerDrawWindow<wxDialog>::Destroy();
    }
    // ShowModalFor is still on the stack and uses the members after its loop, so the box is only
    // ended and hidden here, and the real destruction is left to that method.
    m_closed = true;
    m_destroyAfterLoop = true;
    if (IsModal()) {
        EndModal(ID_CLOSED);
    }
    Hide();
    // The parent may be on its way out: it must not take the box along.
    if (wxWindow* parent = GetParent()) {
        parent->RemoveChild(this);
    }
    return true;
}

void vtMessageBox::CloseQuestionsOf(wxWindow* owner) {
    if (!owner) {
        return;
    }
    // A copy, so that the walk does not depend on the shared list while boxes are being ended.
    const std::vector<vtMessageBox*> open = OpenQuestions();
    for (vtMessageBox* box : open) {
        // A box already closed is not ended twice, and one whose owner is gone belongs to nobody.
        if (box->m_closed || !Inside(box->m_questionOwner.get(), owner)) {
            continue;
        }
        box->m_closed = true;
        if (box->IsModal()) {
            box->EndModal(ID_CLOSED);
        }
    }
}

void vtMessageBox::AfterQuestions(std::function<void()> step) {
    if (OpenQuestions().empty()) {
        // With no question open the step runs at once, before this call returns; otherwise steps
        // run later in the order they were queued.
        step();
        return;
    }
    StepsAfterQuestions().push_back(std::move(step));
}

bool vtMessageBox::QuestionOpen() {
    return !OpenQuestions().empty();
}

void vtMessageBox::OnButton(wxCommandEvent& event) {
    if (IsModal()) {
        // The id of the button is the answer ShowModal returns. A box that is not modal passes the
        // click on to its parent instead, as a queued copy.
        EndModal(event.GetId());
    } else if (wxWindow* parent = GetParent()) {
        parent->GetEventHandler()->QueueEvent(event.Clone());
    }
}

void vtMessageBox::OnOption(wxCommandEvent& event) {
    // The parent sees the box as the sender, while the event id still names the option.
    event.SetEventObject(this);
    if (wxWindow* parent = GetParent()) {
        parent->GetEventHandler()->QueueEvent(event.Clone());
    }
}

void vtMessageBox::OnShow(wxShowEvent& event) {
    // Skipped so that other handlers of the show event run as well.
    event.Skip();
    if (event.IsShown()) {
        if (m_animation) {
            Play();
        }
    } else {
        Stop();
    }
}

void vtMessageBox::OnActivate(wxActivateEvent&) {
    // Taken and dropped: no activation handling of the toolkit runs for the box.
}

void vtMessageBox::GTKHandleRealized() {
    m_firstFrameShown = false;
    if (m_animation && m_animation->IsOk() && m_animation->GetFrameCount() > 0) {
        m_currentFrame = 0;
        // Composed before the base class realizes the window, so the first look already holds
        // frame 0. The flag tells the next Play that this work is done.
        m_firstFrameShown = RebuildBackingStoreUpToFrame(0);
    }
    OwnerDrawWindow<wxDialog>::GTKHandleRealized();
}

bool vtMessageBox::Play() {
    // Taken and cleared in one step: only the first Play after realizing may skip the render, and
    // a later restart composes frame 0 again.
    const bool rendered = std::exchange(m_firstFrameShown, false);
    if (!m_animation || !m_animation->IsOk() || m_animation->GetFrameCount() == 0) {
        return false;
    }
    m_currentFrame = 0;
    if (!rendered) {
        if (!RebuildBackingStoreUpToFrame(0)) {
            return false;
        }
        ClearBackground();
        Draw();
    }
    SetFrameSync(false);
    StartFrameTimer();
    return true;
}

void vtMessageBox::Stop() {
    m_timer.Stop();
    SetFrameSync(true);
    // The next Play starts from frame 0. The backing store keeps the last composed frame, so the
    // icon does not vanish.
    m_currentFrame = 0;
    m_firstFrameShown = false;
}

void vtMessageBox::StartFrameTimer() {
    const int delay = m_animation->GetDelay(m_currentFrame);
    // One shot per frame, since each has its own delay; a delay of zero or less becomes 1 ms.
    m_timer.StartOnce(delay > 0 ? delay : 1);
}

void vtMessageBox::OnTimer(wxTimerEvent&) {
    if (!m_animation || !m_animation->IsOk() || m_animation->GetFrameCount() == 0) {
        return;
    }
    // Wraps to the start: with 12 frames, 11 is followed by 0.
    m_currentFrame = (m_currentFrame + 1) % m_animation->GetFrameCount();
    ComposeCurrentFrame();
    // Only the icon changes between frames: the rest of the dialog (a display-sized mask with
    // the overlay) stays as the last full render left it.
    if (!ShowCurrentFrame()) {
        Draw();
    }
    StartFrameTimer();
}

void vtMessageBox::DropKeptFrames() {
    // Both lists are indexed by frame number alone, so frames of the old icon would otherwise be
    // shown for a new one.
    m_composedFrames.clear();
    m_framesShown.clear();
}

void vtMessageBox::ComposeCurrentFrame() {
    const unsigned int count = m_animation->GetFrameCount();
    // The first round composes each frame, and later rounds take it from here; a list of another
    // length is started afresh.
    if (m_composedFrames.size() != count) {
        m_composedFrames.assign(count, wxNullBitmap);
    }
    wxBitmap& kept = m_composedFrames[m_currentFrame];
    if (kept.IsOk()) {
        // Shared, not copied: a composition unshares the store before it draws.
        m_backingStore = kept;
        return;
    }
    IncrementalUpdateBackingStore();
    // Without a valid store this stays invalid, and the frame is tried again in the next round.
    kept = m_backingStore;
}

bool vtMessageBox::ShowCurrentFrame() {
    // Uses the icon's place from the last full render. A false result makes OnTimer render the
    // whole box.
    return PresentKeptLook(m_iconRect, m_framesShown, m_currentFrame, m_animation->GetFrameCount());
}

bool vtMessageBox::RebuildBackingStoreUpToFrame(unsigned int frame) {
    const wxSize client = GetClientSize();
    const wxSize animation = m_animation->GetSize();
    const int w = std::min(client.x, animation.x);
    const int h = std::min(client.y, animation.y);
    // A store that is large enough is reused; a new one is made only when it is missing or too
    // small.
    if (!m_backingStore.IsOk() || m_backingStore.GetWidth() < w || m_backingStore.GetHeight() < h) {
        if (w <= 0 || h <= 0 || !m_backingStore.Create(w, h)) {
            m_backingStore = wxNullBitmap;
            return false;
        }
    }
    m_backingStore.UnShare();  // a kept frame may share its pixels
    wxMemoryDC dc(m_backingStore);
    DisposeToBackground(dc);
    // Replays the frames before the wanted one as they look after their disposal: a kept frame is
    // drawn, one disposed to background clears its rectangle, and one disposed to previous leaves
    // no trace. For frame 3 that means 0 to 2, then 3 itself on top.
    for (unsigned int i = 0; i < frame; ++i) {
        switch (m_animation->GetDisposalMethod(i)) {
            case wxANIM_TOBACKGROUND:
                DisposeToBackground(dc, m_animation->GetFramePosition(i), m_animation->GetFrameSize(i));
                break;
            case wxANIM_TOPREVIOUS:
                break;
            default:
                DrawFrame(dc, i);
                break;
        }
    }
    DrawFrame(dc, frame);
    return true;
}

void vtMessageBox::IncrementalUpdateBackingStore() {
    if (!m_backingStore.IsOk()) {
        // No store could be made: nothing to compose into.
        return;
    }
    // The frame before must vanish as if never drawn, so the store is rebuilt to the one before
    // that: for frame 5 after such a frame 4, it is rebuilt to 3. Frames 0 and 1 have no frame two
    // back. This runs before the DC below is made, because a bitmap can be selected into only one
    // DC at a time.
    if (m_currentFrame != 0 && m_currentFrame != 1 &&
        m_animation->GetDisposalMethod(m_currentFrame - 1) == wxANIM_TOPREVIOUS) {
        RebuildBackingStoreUpToFrame(m_currentFrame - 2);
    }
    m_backingStore.UnShare();  // a kept frame may share its pixels
    wxMemoryDC dc(m_backingStore);
    if (m_currentFrame == 0) {
        DisposeToBackground(dc);
    } else {
        const unsigned int previous = m_currentFrame - 1;
        switch (m_animation->GetDisposalMethod(previous)) {
            case wxANIM_TOBACKGROUND:
                DisposeToBackground(dc, m_animation->GetFramePosition(previous), m_animation->GetFrameSize(previous));
                break;
            case wxANIM_TOPREVIOUS:
                // Nothing came before frame 0, so undoing it leaves plain background.
                if (m_currentFrame == 1) {
                    DisposeToBackground(dc);
                }
                break;
            default:
                break;
        }
    }
    DrawFrame(dc, m_currentFrame);
}

void vtMessageBox::DisposeToBackground(wxDC& dc) {
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
}

void vtMessageBox::DisposeToBackground(wxDC& dc, const wxPoint& position, const wxSize& size) {
    dc.SetBrush(wxBrush(GetBackgroundColour()));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(position, size);
}

void vtMessageBox::DrawFrame(wxDC& dc, unsigned int frame) {
    const wxImage image = m_animation->GetFrame(frame);
    // A frame that cannot be read leaves the store with what it showed before.
    if (!image.IsOk()) {
        return;
    }
    // The last argument draws with the mask, so masked pixels leave the earlier frames visible.
    dc.DrawBitmap(wxBitmap(image), m_animation->GetFramePosition(frame), true);
}

}  // namespace Veltrano
