/*
 * Generates the entry point that creates and runs the CallDlgApp.
 */
#include <wx/app.h>

#include "call-dialog/CallDlgApp.h"

wxIMPLEMENT_APP(Veltrano::CallDlgApp);
