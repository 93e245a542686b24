// SPDX-License-Identifier: GPL-2.0-or-later
// The FM chip's probe: its timer 1 must expire and raise the timer and interrupt flags.
#pragma once

bool detectAdLib();
