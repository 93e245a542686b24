// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/run.h"

int main(int argc, char** argv) { return host::runHost(argc, argv); }
