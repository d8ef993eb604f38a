#include "app/event/Events.h"

wxDEFINE_EVENT(fwEVT_SERVER_CHANGE, Veltrano::Fenwyr::ChangeServerEvent);
