/*
 * Hands the caller a new QtSerialPort of its own, not yet opened.
 */
#include "SystemSerialPort.h"

#include "QtSerialPort.h"

std::unique_ptr<SerialPort> makeSystemSerialPort() { return std::make_unique<QtSerialPort>(); }
