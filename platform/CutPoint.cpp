/*
 * Stops the process at a named point: the first reach reads VELQUORIN_CUT_AT once into a static,
 * and each reach of that name adds one to a shared counter until it equals the wanted time.
 */
#include "platform/CutPoint.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <string>

namespace {

struct Wanted {
    std::string name;  // empty: no point is wanted
    long time = 1;
};

const Wanted& wanted() {
    static const Wanted point = [] {
        Wanted w;
        const char* text = std::getenv("VELQUORIN_CUT_AT");
        if (text == nullptr) return w;
        const std::string value = text;
        const std::size_t hash = value.find('#');
        w.name = value.substr(0, hash);
        // Without '#' the time stays 1; a number that does not parse gives 0, which no count ever
        // equals.
        if (hash != std::string::npos) w.time = std::strtol(value.c_str() + hash + 1, nullptr, 10);
        return w;
    }();
    return point;
}

std::atomic<long> reached{0};

}  // namespace

namespace CutPoint {

void reach(std::string_view name) {
    const Wanted& point = wanted();
    if (point.name.empty() || point.name != name) return;
    // fetch_add returns the count before this reach, so "pair-written#2" stops on its second
    // reach, and only then.
    if (reached.fetch_add(1) + 1 == point.time) std::raise(SIGSTOP);
}

bool syncsTurnedOff() {
    static const bool off = std::getenv("VELQUORIN_NO_SYNC") != nullptr;
    return off;
}

}  // namespace CutPoint
