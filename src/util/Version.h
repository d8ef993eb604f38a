#pragma once

namespace Veltrano {

// The client's version and device type as servers and links know them.
constexpr const char* CLIENT_VERSION = "3.0.1.1959";
constexpr const char* DEVICE_TYPE = "board/win";

}  // namespace Veltrano
