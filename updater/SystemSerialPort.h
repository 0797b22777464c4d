#pragma once
#include "SerialPort.h"
#include <memory>

// The serial port the link opens when no test hands it another: on Windows
// one read with COMMTIMEOUTS (see SystemSerialPort_win.cpp), elsewhere Qt
// SerialPort.
std::unique_ptr<SerialPort> makeSystemSerialPort();
