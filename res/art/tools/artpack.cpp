// Packs rendered PNG pictures into the formats the client loads that the SVG renderer
// does not write: GIF animations (every frame a full picture) and Windows icons.
//
//   artpack gif OUT DELAY_MS MATTE_RRGGBB FRAME.png...
//   artpack ico OUT PICTURE.png
//
// Every frame is marked "restore to background", so clear parts never show the frame
// before. GIF has one-bit transparency, so half-transparent edge pixels are blended onto the
// colour of the background the animation is shown on (MATTE); fully transparent pixels
// stay transparent.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/anidecod.h>
#include <wx/image.h>
#include <wx/imaggif.h>
#include <wx/init.h>
#include <wx/mstream.h>
#include <wx/palette.h>
#include <wx/quantize.h>
#include <wx/wfstream.h>

namespace {

int Fail(const std::string& what) {
    std::fprintf(stderr, "artpack: %s\n", what.c_str());
    return 1;
}

bool ParseColour(const std::string& hex, unsigned char rgb[3]) {
    if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return false;
    }
    const unsigned long v = std::strtoul(hex.c_str(), nullptr, 16);
    rgb[0] = (v >> 16) & 0xFF;
    rgb[1] = (v >> 8) & 0xFF;
    rgb[2] = v & 0xFF;
    return true;
}

// Flattens the alpha channel onto the matte and marks clear pixels with a mask colour
// that the picture does not use.
bool Flatten(wxImage& image, const unsigned char matte[3]) {
    if (!image.HasAlpha()) {
        return true;
    }
    const int n = image.GetWidth() * image.GetHeight();
    unsigned char* rgb = image.GetData();
    const unsigned char* alpha = image.GetAlpha();
    bool clear = false;
    for (int i = 0; i < n; ++i) {
        const unsigned a = alpha[i];
        if (a < 24) {
            clear = true;
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            rgb[3 * i + c] = static_cast<unsigned char>((rgb[3 * i + c] * a + matte[c] * (255 - a)) / 255);
        }
    }
    // Far from every colour the pictures use, so the palette never merges it.
    unsigned char mr = 255, mg = 0, mb = 255;
    if (clear && !image.FindFirstUnusedColour(&mr, &mg, &mb, 255, 0, 255)) {
        return false;
    }
    for (int i = 0; i < n && clear; ++i) {
        if (alpha[i] < 24) {
            rgb[3 * i] = mr;
            rgb[3 * i + 1] = mg;
            rgb[3 * i + 2] = mb;
        }
    }
    image.ClearAlpha();
    if (clear) {
        image.SetMaskColour(mr, mg, mb);
    }
    return true;
}

// Marks every frame "restore to background": each frame is a whole picture with clear
// parts, and a player must not leave the previous frame showing through them.
bool SetRestoreToBackground(std::vector<unsigned char>& gif) {
    size_t at = 13;  // header and logical screen descriptor
    if (gif.size() < at) {
        return false;
    }
    if (gif[10] & 0x80) {
        at += 3u << ((gif[10] & 0x07) + 1);  // global colour table
    }
    auto skipSubBlocks = [&gif](size_t& pos) {
        while (pos < gif.size() && gif[pos] != 0) {
            pos += gif[pos] + 1u;
        }
        ++pos;
    };
    while (at < gif.size()) {
        const unsigned char kind = gif[at];
        if (kind == 0x3B) {
            return true;
        }
        if (kind == 0x21 && at + 3 < gif.size()) {
            if (gif[at + 1] == 0xF9 && gif[at + 2] == 4) {
                gif[at + 3] = static_cast<unsigned char>((gif[at + 3] & ~0x1C) | (2 << 2));
            }
            at += 2;
            skipSubBlocks(at);
        } else if (kind == 0x2C && at + 10 <= gif.size()) {
            const unsigned char flags = gif[at + 9];
            at += 10;
            if (flags & 0x80) {
                at += 3u << ((flags & 0x07) + 1);  // local colour table
            }
            ++at;  // minimum code size
            skipSubBlocks(at);
        } else {
            return false;
        }
    }
    return false;
}

int PackGif(int argc, char** argv) {
    if (argc < 6) {
        return Fail("gif needs OUT DELAY_MS MATTE FRAME...");
    }
    const int delay = std::atoi(argv[3]);
    unsigned char matte[3];
    if (delay <= 0 || !ParseColour(argv[4], matte)) {
        return Fail("bad delay or matte colour");
    }
    wxImageArray frames;
    for (int i = 5; i < argc; ++i) {
        wxImage frame;
        if (!frame.LoadFile(argv[i], wxBITMAP_TYPE_PNG)) {
            return Fail(std::string("cannot read ") + argv[i]);
        }
        if (frames.GetCount() > 0 && frame.GetSize() != frames[0].GetSize()) {
            return Fail(std::string("frame of another size: ") + argv[i]);
        }
        if (!Flatten(frame, matte)) {
            return Fail(std::string("no free mask colour in ") + argv[i]);
        }
        // GIF frames carry a palette of at most 256 colours.
        wxImage paletted;
        wxPalette* palette = nullptr;
        if (!wxQuantize::Quantize(frame, paletted, &palette, 255, nullptr, wxQUANTIZE_FILL_DESTINATION_IMAGE)) {
            return Fail(std::string("cannot reduce the colours of ") + argv[i]);
        }
        paletted.SetPalette(*palette);
        delete palette;
        if (frame.HasMask()) {
            // The reduced palette may move the mask colour a little: take it from a
            // pixel that was clear.
            const unsigned char* rgb = frame.GetData();
            const int n = frame.GetWidth() * frame.GetHeight();
            for (int p = 0; p < n; ++p) {
                if (rgb[3 * p] == frame.GetMaskRed() && rgb[3 * p + 1] == frame.GetMaskGreen() &&
                    rgb[3 * p + 2] == frame.GetMaskBlue()) {
                    const unsigned char* q = paletted.GetData() + 3 * p;
                    paletted.SetMaskColour(q[0], q[1], q[2]);
                    break;
                }
            }
        }
        frames.Add(paletted);
    }
    wxMemoryOutputStream memory;
    wxGIFHandler gif;
    if (!gif.SaveAnimation(frames, &memory, false, delay)) {
        return Fail(std::string("cannot encode ") + argv[2]);
    }
    std::vector<unsigned char> bytes(memory.GetSize());
    memory.CopyTo(bytes.data(), bytes.size());
    if (!SetRestoreToBackground(bytes)) {
        return Fail(std::string("unexpected GIF layout for ") + argv[2]);
    }
    wxFileOutputStream out(argv[2]);
    if (!out.IsOk() || !out.WriteAll(bytes.data(), bytes.size()) || !out.Close()) {
        return Fail(std::string("cannot write ") + argv[2]);
    }
    return 0;
}

int PackIco(int argc, char** argv) {
    if (argc != 4) {
        return Fail("ico needs OUT PICTURE");
    }
    wxImage picture;
    if (!picture.LoadFile(argv[3], wxBITMAP_TYPE_PNG)) {
        return Fail(std::string("cannot read ") + argv[3]);
    }
    if (!picture.SaveFile(argv[2], wxBITMAP_TYPE_ICO)) {
        return Fail(std::string("cannot write ") + argv[2]);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    wxInitializer init;
    if (!init.IsOk()) {
        return Fail("cannot start wx");
    }
    wxInitAllImageHandlers();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "gif") {
        return PackGif(argc, argv);
    }
    if (mode == "ico") {
        return PackIco(argc, argv);
    }
    return Fail("usage: artpack gif OUT DELAY_MS MATTE FRAME.png... | artpack ico OUT PICTURE.png");
}
