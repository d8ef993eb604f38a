#pragma once

#include <string>

namespace Veltrano {

// Checks for, downloads and installs client updates. Made by the application at
// construction and owned by it.
//
// For now it finds no update: checks are logged and nothing is downloaded, so the
// quit flow never offers an install.
class UpdateController {
public:
    UpdateController() = default;
    virtual ~UpdateController() = default;
    UpdateController(const UpdateController&) = delete;
    UpdateController& operator=(const UpdateController&) = delete;

    // Starts a check; with `throttled` true nothing happens when the last check is
    // less than three hours old.
    virtual void Check(bool throttled);
    // Whether the last check found an update, with its details.
    virtual bool HasUpdate(bool& force, std::string& version, std::string& notes);
    // Installs the downloaded package on a worker thread.
    virtual void Install();
    // The package is downloaded and its digest matches.
    virtual bool ReadyToInstall();
    // Forgets the downloaded update.
    virtual void Reset();
};

}  // namespace Veltrano
