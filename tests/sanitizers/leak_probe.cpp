// A small program that the leak checker's set-up is tried on. It does what the client does
// with the libraries whose own lasting allocations the suppressions name (wx's event
// handlers and a thread of its own that logs, cairo drawing text through fontconfig), and
// with "ours" it also leaks objects of its own made through them:
//   - 4096 bytes from a wx event handler,
//   - a cairo image surface of 37 x 41 pixels.
// Without "ours" nothing of its own is left, so a report means a suppression is too narrow.
// "at-end" leaks 3000 bytes and ends the way the programs end at once (EndProcessNow), which
// the checker must see too.
#include <cairo.h>

#include <cstring>
#include <thread>

#include <wx/event.h>
#include <wx/init.h>
#include <wx/log.h>

#include "util/ProcessEnd.h"

namespace {

void* volatile g_kept = nullptr;  // the leaked pointers pass through here and are dropped

void Drop(void* leaked) {
    g_kept = leaked;
    g_kept = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "at-end") == 0) {
        Drop(new char[3000]);
        Veltrano::EndProcessNow(0);
    }
    const bool ours = argc > 1 && std::strcmp(argv[1], "ours") == 0;
    wxInitializer toolkit;
    delete wxLog::SetActiveTarget(new wxLogStderr());

    // wx: a handler that runs on an event, and a thread wx did not start that logs.
    wxEvtHandler handler;
    handler.Bind(wxEVT_COMMAND_BUTTON_CLICKED, [ours](wxCommandEvent&) {
        char* block = new char[4096];
        std::memset(block, 1, 4096);
        if (ours) {
            Drop(block);
        } else {
            delete[] block;
        }
    });
    wxCommandEvent click(wxEVT_COMMAND_BUTTON_CLICKED);
    handler.ProcessEvent(click);
    std::thread logger([] { wxLogMessage("from a thread of its own"); });
    logger.join();
    wxLog::FlushActive();

    // cairo: text drawn into an image (fonts through fontconfig and FreeType).
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 37, 41);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    cairo_move_to(cr, 2, 20);
    cairo_show_text(cr, "Leak");
    cairo_destroy(cr);
    if (ours) {
        Drop(surface);
    } else {
        cairo_surface_destroy(surface);
    }

    return 0;
}
