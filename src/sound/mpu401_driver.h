// SPDX-License-Identifier: GPL-2.0-or-later
// The MPU-401 in UART mode: one MIDI byte at a time to its data port, each wait on the status
// port bounded so that a dead interface costs a fixed number of reads and loses the byte.
#pragma once
#include <cstdint>

// The most status reads any wait on the MPU-401 makes.
constexpr uint32_t MPU_POLL_LIMIT = 100000;

// Status bits at mpuPort + 1: set while it cannot take a byte; clear while a byte waits.
constexpr uint8_t MPU_CANNOT_TAKE = 0x40;
constexpr uint8_t MPU_NOTHING_WAITS = 0x80;

constexpr uint8_t MPU_COMMAND_RESET = 0xFF;
constexpr uint8_t MPU_COMMAND_UART_MODE = 0x3F;

void mpuWrite(uint8_t byte);
// False when the interface never became ready to take the command.
bool mpuCommand(uint8_t command);
