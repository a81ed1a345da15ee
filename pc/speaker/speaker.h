// The PC speaker: a bell, and a tone on and off. The sysop's terminal shows each sound as
// one bell (a tone sounds once until it is switched off).
#pragma once

namespace pc::speaker {

void bell();
void tone(unsigned hz);
void tone_off();
unsigned bell_count();  // bells sounded since power-up

// Power-up: silent, no bell sounded yet.
void power_up();

}  // namespace pc::speaker
