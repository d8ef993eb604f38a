#pragma once

#include <functional>
#include <memory>

namespace Veltrano {

// The window a media engine draws into, kept past its tile while a stop of the engine's
// drawing is still on its way (queued behind a slow engine call, or waiting for the engine's
// answer to a subscription): the tile goes from the screen at once and its window, hidden,
// goes once every stop asked for before has been made. Nobody waits for the engine.
//
// Threads: construction, TileGone and the window's destruction on the GUI thread; a hold's
// release from any thread (the destruction it allows then comes as a step on the GUI thread,
// and is left to the end of the process when there is no application object any more).
class EngineWindowHolds {
public:
    // `destroy` destroys the window (hidden by then); it runs once, on the GUI thread.
    explicit EngineWindowHolds(std::function<void()> destroy);
    // Does not destroy the window: TileGone does.
    ~EngineWindowHolds() = default;
    EngineWindowHolds(const EngineWindowHolds&) = delete;
    EngineWindowHolds& operator=(const EngineWindowHolds&) = delete;

    // A hold for one stop of the engine's drawing; the function returned releases it, once.
    std::function<void()> Hold();
    // The tile has gone: the window is destroyed now when no hold is out, else after the last
    // release. Once only; later calls do nothing.
    void TileGone();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace Veltrano
