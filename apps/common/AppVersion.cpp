/*
 * Defines the version text from VQ_VERSION, which the build must supply.
 */
#include "apps/common/AppVersion.h"

#ifndef VQ_VERSION
#error "VQ_VERSION must be the project's version (set in apps/CMakeLists.txt)"
#endif

const char* const kAppVersion = VQ_VERSION;
