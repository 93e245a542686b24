// SPDX-License-Identifier: GPL-2.0-or-later
// The MPU-401's probe: an interface that takes the UART-mode command after a reset. A probe that
// succeeds leaves the interface in UART mode.
#pragma once

// True at the first of 300h, 310h, 320h, 330h, 340h that answers; mpuPort keeps that port.
bool detectMpu401();
