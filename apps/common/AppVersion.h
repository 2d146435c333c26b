// AppVersion: the project's version, the one every program prints (velquorind, velquorin-config
// and the desktop program). Compiled once, from the version the build system gives the project,
// so no program can be built with another one. A constant; any thread.
#pragma once

// "0.1.0".
extern const char* const kAppVersion;
