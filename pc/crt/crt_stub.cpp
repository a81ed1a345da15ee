// Placeholder until the text window lands.
#include "pc/crt/crt.h"

namespace pc::crt {
void write(std::string_view) {}
void writeln(std::string_view) {}
}  // namespace pc::crt
