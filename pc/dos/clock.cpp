#include "pc/clock/clock.h"

#include "pc/dos/dos.h"

namespace pc::dos {

Date get_date() {
    const DateTime now = wall_time();
    return {now.year, now.month, now.day, now.day_of_week};
}

Time get_time() {
    const DateTime now = wall_time();
    return {now.hour, now.minute, now.second, now.hundredths};
}

}  // namespace pc::dos
