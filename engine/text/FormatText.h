// formatText: printf-style formatting into a std::string, for the fixed report texts of the
// download and upload sessions. Pure; any thread.
#pragma once
#include <string>

std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
