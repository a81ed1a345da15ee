// The far ends tests plug into the COM ports before boot.
#include <array>
#include <utility>

#include "pc/line/line.h"

namespace pc::line {

namespace {

std::array<LineMaker, 4> g_plugs;

}  // namespace

void plug_line(int port, LineMaker make) {
    g_plugs.at(static_cast<std::size_t>(port - 1)) = std::move(make);
}

std::unique_ptr<Line> take_plugged_line(int port) {
    LineMaker make = std::exchange(g_plugs.at(static_cast<std::size_t>(port - 1)), nullptr);
    return make ? make() : nullptr;
}

}  // namespace pc::line
