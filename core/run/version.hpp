/*
 * Compile-time constants for the product's name, version, application id and description.
 */
#pragma once

namespace quorvane {

inline constexpr const char* kProductName = "Quorvane";
inline constexpr const char* kVersion = "0.2.0";
inline constexpr const char* kAppId = "com.quorvane.app";
inline constexpr const char* kDescription = "Local notes vault";

}  // namespace quorvane
