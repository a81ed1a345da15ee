#include "pc/speaker/speaker.h"

namespace pc::speaker {

namespace {

unsigned g_bells = 0;
bool g_tone_on = false;

}  // namespace

void bell() { ++g_bells; }

void tone(unsigned /*hz*/) {
    if (!g_tone_on) bell();
    g_tone_on = true;
}

void tone_off() { g_tone_on = false; }

unsigned bell_count() { return g_bells; }

void power_up() {
    g_bells = 0;
    g_tone_on = false;
}

}  // namespace pc::speaker
