/*
 * Splits a valid interval into hours, minutes and seconds, but only when ConfigTime::fromHms
 * rebuilds exactly the same time from them.
 */
#include "apps/config/ConfigTomlSchema.h"

namespace ConfigTomlSchema {

std::optional<std::array<int, 3>> canonicalHms(const ConfigTime& time) {
    if (time.status != ConfigTime::kValid) return std::nullopt;
    int h = time.hours();
    int m = time.minutes();
    int s = time.seconds();
    if (h < 0 || m < 0 || s < 0) return std::nullopt;
    if (!(ConfigTime::fromHms(h, m, s) == time)) return std::nullopt;
    return std::array<int, 3>{h, m, s};
}

}  // namespace ConfigTomlSchema
