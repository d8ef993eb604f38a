#pragma once

#include <wx/animate.h>
#include <wx/animdecod.h>
#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/object.h>
#include <wx/stream.h>
#include <wx/string.h>

namespace Veltrano {

// The frames of an animated image (the GIF spinners), decoded by one of the decoders that wx
// registers for its own animation class. Reference counted: `new Animation` holds one
// reference, and the player that is handed the pointer takes that reference over and drops it
// with DecRef(). An empty animation (nothing loaded) answers every query with a neutral value:
// size 0x0, no frames, delay 100 ms, null images, so a missing resource never crashes a player;
// players treat !IsOk() or GetFrameCount() == 0 as "no animation".
class Animation : public wxRefCounter {
public:
    Animation() = default;
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    virtual bool IsOk() const { return m_decoder != nullptr; }
    // Always false (kept for the toolkit's interface).
    virtual bool IsCompatibleWith(wxClassInfo*) const { return false; }
    virtual unsigned int GetFrameCount() const;
    virtual int GetDelay(unsigned int frame) const;
    virtual wxImage GetFrame(unsigned int frame) const;
    virtual wxSize GetSize() const;
    // Opens the file and loads it; false (and nothing changed) when it cannot be opened.
    virtual bool LoadFile(const wxString& path, wxAnimationType type = wxANIMATION_TYPE_ANY);
    // Drops the current frames, then decodes the stream. A typed load whose data the decoder
    // rejects returns false but keeps the decoder (IsOk() true, no frames).
    virtual bool Load(wxInputStream& stream, wxAnimationType type = wxANIMATION_TYPE_ANY);
    virtual wxPoint GetFramePosition(unsigned int frame) const;
    virtual wxSize GetFrameSize(unsigned int frame) const;
    virtual wxAnimationDisposal GetDisposalMethod(unsigned int frame) const;
    virtual wxColour GetTransparentColour(unsigned int frame) const;
    virtual wxColour GetBackgroundColour() const;

    // Releases the decoder.
    void UnRef();

    // Delay reported by an animation without frames.
    static constexpr int EMPTY_DELAY = 100;

protected:
    ~Animation() override { UnRef(); }

private:
    bool HasFrame(unsigned int frame) const { return m_decoder && frame < m_decoder->GetFrameCount(); }

    wxAnimationDecoder* m_decoder = nullptr;
};

}  // namespace Veltrano
