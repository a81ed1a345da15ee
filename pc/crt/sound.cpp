// The PC speaker as the CRT unit drove it.
#include "pc/crt/crt.h"
#include "pc/video/video.h"

namespace pc::crt {

void sound(unsigned hz) { video::tone(hz); }
void no_sound() { video::tone_off(); }

}  // namespace pc::crt
