// AppVersion: the version both server programs print; set by the build. Constants only.
#pragma once

#ifndef VQ_VERSION
#define VQ_VERSION "unknown"
#endif

inline constexpr const char* kAppVersion = VQ_VERSION;
