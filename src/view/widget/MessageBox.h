#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "view/widget/Animation.h"
#include "view/widget/ODBmpButton.h"
#include "view/widget/OwnerDrawWindow.h"

class wxDC;

namespace Veltrano {

// The message box of every prompt: a borderless owner-drawn dialog showing a rounded box with
// an optional icon (a still bitmap or a looping GIF), a main message, an extended message split
// into lines at "\n" (nothing is wrapped), a column of options, a row of buttons, an optional
// brand button at the left of the row and an optional close button (id 5101) in the top-right
// corner. With the overlay the dialog covers the display and paints a translucent mask around
// the box.
//
// Build order: construct; set the dialog's font, background (the box) and foreground (the
// message) colours and the messages; Create(); add buttons, options and icon; ShowModal(), which
// returns the id of the button pressed (5100 affirmative, 5101 cancel or close).
//
// Questions. A box running modally is a question of its owner: its parent, or the window given
// to ShowModalFor. The box's loop runs queued steps, so anything (the end of a meeting) can
// happen while a question is open; whatever of the program is shown or raised meanwhile stays
// beneath the box (KeepAboveOwnWindows). Its owner ends it with CloseQuestionsOf and its answer is
// then ID_CLOSED; the code after ShowModal acts on no other answer than its buttons'. A box is
// never deleted under its own loop: Destroy() while the loop runs ends the question, takes the
// box off its parent and deletes it once the loop has returned. A window that goes while one of
// its questions runs (the meeting screen) is destroyed through AfterQuestions, once the handler
// that opened the question has returned. GUI thread only.
class vtMessageBox : public OwnerDrawWindow<wxDialog> {
public:
    // Alignment of the button row; any other value aligns it left.
    enum Style { STYLE_LEFT = 0, STYLE_CENTER = 1, STYLE_RIGHT = 2 };
    // Look of a row button: a value other than these three gives a 1-pixel border and square
    // corners.
    enum ButtonStyle { BUTTON_PILL_BORDER = 1, BUTTON_PILL = 2, BUTTON_SQUARE = 3, BUTTON_SQUARE_BORDER = 4 };

    static constexpr int ID_AFFIRMATIVE = 5100;
    static constexpr int ID_CANCEL = 5101;
    // The close button's id: closing a modal box returns it.
    static constexpr int ID_CLOSE = 5101;
    // The answer of a question that its owner ended, or that went with its owner.
    static constexpr int ID_CLOSED = wxID_ABORT;

    vtMessageBox(const wxSize& buttonSize, Style style, int margin, int buttonGap, bool overlay = false);
    ~vtMessageBox() override;

    // `size` is the box; the dialog gets it, or the display size with the overlay.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                long style = wxBORDER_NONE, const wxString& name = wxDialogNameStr);
    // The same with any id, no title, the default position and wxBORDER_NONE.
    bool Create(wxWindow* parent, const wxSize& size) {
        return Create(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, size);
    }

    void SetMessage(const wxString& text, int spacing = 0);
    void SetExtendMessage(const wxString& text, int gap, const wxFont& font, const wxColour& colour,
                          int lineSpacing = 0);
    void SetTopMargin(int margin) { m_topMargin = margin; }
    // A still icon: stops and drops any animation.
    void SetIcon(const wxBitmap& bitmap);
    // A looping animation: takes over the caller's reference. Plays while the box is shown; an
    // animation that is null or not loaded leaves no animation (the still icon, if any, shows).
    void SetIcon(Animation* animation);
    void SetCloseButton(const wxBitmap& bitmap);
    void AddButton(const wxString& label, int id, const wxColour& background, const wxColour& foreground,
                   const wxColour& border, const wxFont& font, ButtonStyle style);
    // A second call does nothing; the border colour is not used.
    void AddBrandButton(const wxString& label, int id, const wxColour& background, const wxColour& foreground,
                        const wxColour& border, const wxFont& font);
    void AddOption(const wxString& label, int id, bool checked, int margin, const wxFont& font, const wxColour& colour,
                   bool textOnly = false, bool sameRow = false);
    // Selected state of the first option with this id; false when there is none.
    bool GetOption(int id) const;
    // Removes the row buttons, the brand button and the options; the close button stays.
    void ClearButtons();
    wxSize GetContentSize() const { return m_contentSize; }
    const wxString& GetMessageText() const { return m_message; }

    bool Play();
    void Stop();

    // A question of the box's parent.
    int ShowModal() override;
    // A question of `owner` (null: of nobody), for a box whose parent is another window.
    int ShowModalFor(wxWindow* owner);
    // Also while another question runs above this one: the toolkit ends only the loop that
    // runs, so this one's ends as soon as it runs again.
    void EndModal(int retCode) override;
    // While the box runs its loop: the question ends (ID_CLOSED) and the box is deleted after
    // the loop has returned. Otherwise as the toolkit's (deleted when idle).
    bool Destroy() override;

    // Ends, with ID_CLOSED, every open question whose owner is `owner` or lies inside it.
    static void CloseQuestionsOf(wxWindow* owner);
    // Runs `step` now when no question is open; otherwise queued once the last open question's
    // loop has returned, so that the handlers that opened questions have finished first.
    static void AfterQuestions(std::function<void()> step);
    // Whether a box runs its loop (one ended but not yet returned included).
    static bool QuestionOpen();

    bool Layout() override { return true; }
    wxBitmap DrawContent() override;
    // The look of a part of the dialog (an animation frame redraws the icon's area alone).
    wxBitmap DrawArea(const wxRect& area) override;

    // Pure geometry, in dialog coordinates (halves truncated toward zero).
    // Top-left corner of a box of `content` centred in a dialog of `dialog`.
    static wxPoint BoxOrigin(const wxSize& dialog, const wxSize& content);
    // Positions of `count` row buttons; with a brand button a left-aligned row starts one place
    // later.
    static std::vector<wxPoint> RowPositions(int style, const wxSize& dialog, const wxSize& content,
                                             const wxSize& button, int margin, int gap, size_t count, bool brand);
    // Where the icon (if iconSize is not 0x0) and the main message start, given the text block.
    struct TextTop {
        int iconX = 0;
        int iconY = 0;
        int messageTop = 0;
    };
    static TextTop LayoutText(const wxSize& dialog, const wxSize& content, const wxSize& button, int margin,
                              int buttonGap, int topMargin, const wxSize& iconSize, double messageHeight,
                              int messageSpacing, double extendHeight, int extendGap, int optionsHeight);

    // The box (Create sets it; SetSize changes it).
    wxSize m_contentSize{0, 0};
    // Overlay mask colour and opacity, and the box's border; set before the first render.
    wxColour m_maskColour;
    unsigned char m_maskAlpha = 127;
    wxColour m_borderColour;
    int m_borderWidth = 0;

protected:
    void DoSetSize(int x, int y, int width, int height, int sizeFlags = wxSIZE_AUTO) override;
    // The first render, as the box is first shown, already holds the animation's first frame.
    void GTKHandleRealized() override;

    // A text-only option was clicked: queued to the parent with the box as event object.
    virtual void OnOption(wxCommandEvent& event);
    virtual void AdjustButtonPositions();
    virtual void AdjustOptionPositions();

    bool RebuildBackingStoreUpToFrame(unsigned int frame);
    void IncrementalUpdateBackingStore();
    void DisposeToBackground(wxDC& dc);
    void DisposeToBackground(wxDC& dc, const wxPoint& position, const wxSize& size);
    void DrawFrame(wxDC& dc, unsigned int frame);

    Style m_style;
    wxSize m_buttonSize;
    int m_margin;
    int m_buttonGap;
    int m_topMargin;
    wxString m_message;
    int m_messageSpacing = 0;
    wxString m_extendMessage;
    int m_extendGap = 0;
    wxFont m_extendFont;
    wxColour m_extendColour;
    int m_extendLineSpacing = 0;
    ODBmpButton* m_brandButton = nullptr;
    std::vector<ODBmpButton*> m_buttons;
    ODBmpButton* m_closeButton = nullptr;
    std::vector<std::pair<int, ODBmpButton*>> m_options;
    int m_optionsHeight = 0;
    int m_optionsTop = 0;
    bool m_overlay;
    Animation* m_animation = nullptr;
    wxBitmap m_icon;
    wxTimer m_timer;
    unsigned int m_currentFrame = 0;
    wxBitmap m_backingStore;
    // Where the last full render put the icon (empty without one): what a frame redraws.
    wxRect m_iconRect;
    // From the main message down (the box's width): the area the texts may take.
    wxRect m_textRect;
    // The animation loops: each frame's composed picture and its look in the icon's area, kept
    // once rendered so that a repeated frame costs no drawing. A full render or a new icon
    // drops both.
    std::vector<wxBitmap> m_composedFrames;
    std::vector<wxGraphicsBitmap> m_framesShown;

private:
    void OnButton(wxCommandEvent& event);
    void OnShow(wxShowEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnTimer(wxTimerEvent& event);
    void StartFrameTimer();
    // Makes the backing store hold the current frame: from the kept frames, or composed anew.
    void ComposeCurrentFrame();
    // Shows the current frame in the icon's area; false when only a full render can.
    bool ShowCurrentFrame();
    void DropKeptFrames();
    // Draws the dialog's whole look, at `size`, on `gc`; without the text, the mask, the box and
    // the icon where the last full render put it (what an animation frame changes).
    void Paint(wxGraphicsContext& gc, const wxSize& size, bool withText = true);
    ODBmpButton* MakeButton(const wxString& label, const wxColour& background, const wxColour& foreground,
                            const wxFont& font);

    // The question's owner while the loop runs; set when the owner ended the question or
    // destroyed the box meanwhile.
    wxWeakRef<wxWindow> m_questionOwner;
    bool m_asking = false;
    bool m_closed = false;
    bool m_destroyAfterLoop = false;
    // Ended while another question's loop ran above this one's.
    bool m_loopLeftRunning = false;

    // True while the dialog is being created: its own sizing reaches the toolkit unchanged.
    bool m_creating = false;
    // The render made as the box was realized shows the first frame: the Play() of the same
    // showing need not render again.
    bool m_firstFrameShown = false;
};

}  // namespace Veltrano
