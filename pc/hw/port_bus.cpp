// The I/O port bus: the interrupt controller and the UARTs the machine has wired.
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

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

std::string wire(int port, const std::string& setting, std::unique_ptr<line::Line> wired);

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
        const int port = static_cast<int>(i) + 1;
        auto wired = line::take_plugged_line(port);
        if (!wired && settings.com[i].empty()) continue;
        if (const std::string problem = wire(port, settings.com[i], std::move(wired));
            !problem.empty())
            program_message(problem);
    }
}

// COM port's UART on the line plugged in for it, or on the one the setting names; why the
// port has no UART when that cannot be opened.
std::string wire(int port, const std::string& setting, std::unique_ptr<line::Line> wired) {
    const auto i = static_cast<std::size_t>(port - 1);
    std::string error;
    line::LineObserver* observer = record::opening(port, wired ? "plugged" : setting);
    if (!wired) wired = line::open_line(port, setting, &error, observer);
    if (!wired) {
        record::open_failed(port, error);
        g_wiring_problems[i] = error;
        return error;
    }
    wired = record::wired(port, std::move(wired));
    g_uarts[i] = std::make_unique<Uart>(kComPorts[i].irq, static_cast<int>(i), std::move(wired),
                                        Uart::PowerUp{});
    attach_device(g_uarts[i].get());
    return {};
}

}  // namespace hw

std::string wire_com_port(int port, const std::string& setting) {
    if (port < 1 || port > static_cast<int>(hw::g_uarts.size()))
        return "COM" + std::to_string(port) + ": no such port (COM1 to COM4)";
    const auto i = static_cast<std::size_t>(port - 1);
    if (hw::g_uarts[i]) {
        detach_device(hw::g_uarts[i].get());
        hw::g_uarts[i].reset();
    }
    hw::g_wiring_problems[i].clear();
    return hw::wire(port, setting, line::take_plugged_line(port));
}

std::string com_line_reached(int port) {
    const line::Line* line = com_line(port);
    return line != nullptr ? line->reached() : std::string();
}

bool com_ask_signature(int port) {
    line::Line* line = com_line(port);
    return line != nullptr && line->ask_signature();
}

std::optional<std::string> com_signature(int port) {
    const line::Line* line = com_line(port);
    return line != nullptr ? line->signature() : std::nullopt;
}

void com_give_back_controls(int port) {
    if (line::Line* line = com_line(port)) line->give_back_controls_as_found();
}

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

std::string com_line_notice(int port) {
    const line::Line* line = com_line(port);
    const std::string notice = line != nullptr ? line->notice() : std::string();
    return notice.empty() ? notice : "COM" + std::to_string(port) + " " + notice;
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
