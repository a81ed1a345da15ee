// The I/O port bus: the interrupt controller and the UARTs the machine has wired.
#include <array>
#include <cstdio>
#include <memory>

#include "pc/devices/devices.h"
#include "pc/hw/com_ports.h"
#include "pc/hw/hw.h"
#include "pc/hw/internal.h"
#include "pc/hw/uart.h"
#include "pc/interrupts/interrupts.h"
#include "pc/interrupts/pic.h"
#include "pc/messages/console_messages.h"
#include "pc/record/recorder.h"
#include "pc/scheduler/scheduler.h"

namespace pc {

namespace hw {

namespace {

std::array<std::unique_ptr<Uart>, 4> g_uarts;
std::array<std::string, 4> g_wiring_problems;  // why a wired port has no UART

Uart* uart_for(std::uint16_t port, std::uint16_t* offset) {
    for (std::size_t i = 0; i < kComPorts.size(); ++i) {
        const std::uint16_t base = kComPorts[i].base;
        if (g_uarts[i] && port >= base && port < base + 8) {
            *offset = static_cast<std::uint16_t>(port - base);
            return g_uarts[i].get();
        }
    }
    return nullptr;
}

}  // namespace

// A fresh interrupt controller and vector table, and a UART at each COM port whose
// setting names a line that can be opened, or that a test has plugged a line into. The
// UART starts as the BBS that handed
// the call over leaves it: 38400 bit/s (divisor 3), 8 data bits, no parity, 1 stop bit,
// DTR, RTS and OUT2 set, no interrupt enabled. With a record directory in the settings,
// each line is wired through the call recorder, which hears its opening too.
void power_up(const Settings& settings) {
    for (auto& uart : g_uarts) {
        if (uart) detach_device(uart.get());
        uart.reset();
    }
    record::power_up(settings.record_dir);
    reset_interrupts();
    for (std::string& problem : g_wiring_problems) problem.clear();
    for (std::size_t i = 0; i < g_uarts.size(); ++i) {
        const std::string& setting = settings.com[i];
        const int port = static_cast<int>(i) + 1;
        auto wired = line::take_plugged_line(port);
        if (!wired && setting.empty()) continue;
        std::string error;
        line::LineObserver* observer = record::opening(port, wired ? "plugged" : setting);
        if (!wired) wired = line::open_line(port, setting, &error, observer);
        if (!wired) {
            record::open_failed(port, error);
            g_wiring_problems[i] = error;
            program_message(error);
            continue;
        }
        wired = record::wired(port, std::move(wired));
        g_uarts[i] = std::make_unique<Uart>(kComPorts[i].irq, static_cast<int>(i), std::move(wired),
                                            Uart::PowerUp{});
        attach_device(g_uarts[i].get());
    }
}

}  // namespace hw

std::string com_wiring_problem(int port) {
    if (port < 1 || port > static_cast<int>(hw::g_wiring_problems.size())) return {};
    return hw::g_wiring_problems[static_cast<std::size_t>(port - 1)];
}

std::string com_line_trouble(int port) {
    if (port < 1 || port > static_cast<int>(hw::g_uarts.size())) return {};
    const auto i = static_cast<std::size_t>(port - 1);
    const std::string com = "COM" + std::to_string(port);
    if (!hw::g_uarts[i]) {
        if (!hw::g_wiring_problems[i].empty()) return hw::g_wiring_problems[i];
        return com + " has no UART: QUORIX_" + com + " is not set";
    }
    const std::string trouble = hw::g_uarts[i]->line().trouble();
    return trouble.empty() ? trouble : com + ": " + trouble;
}

bool com_carrier_seen(int port) {
    if (port < 1 || port > static_cast<int>(hw::g_uarts.size())) return false;
    const auto& uart = hw::g_uarts[static_cast<std::size_t>(port - 1)];
    return uart && uart->carrier_seen();
}

line::Line* com_line(int port) {
    if (port < 1 || port > static_cast<int>(hw::g_uarts.size())) return nullptr;
    const auto& uart = hw::g_uarts[static_cast<std::size_t>(port - 1)];
    return uart ? &uart->line() : nullptr;
}

std::uint64_t com_overruns(int port) {
    const line::Line* line = com_line(port);
    return line != nullptr ? line->overruns() : 0;
}

std::uint8_t inp(std::uint16_t port) {
    give_time();
    std::uint8_t value = 0xFF;
    std::uint16_t offset = 0;
    if (port == interrupts::kPicCommand || port == interrupts::kPicMask)
        value = interrupts::pic_read(port);
    else if (hw::Uart* uart = hw::uart_for(port, &offset))
        value = uart->read(offset);
    interrupts::dispatch();
    return value;
}

void outp(std::uint16_t port, std::uint8_t value) {
    give_time();
    std::uint16_t offset = 0;
    if (port == interrupts::kPicCommand || port == interrupts::kPicMask)
        interrupts::pic_write(port, value);
    else if (hw::Uart* uart = hw::uart_for(port, &offset))
        uart->write(offset, value);
    interrupts::dispatch();
}

}  // namespace pc
