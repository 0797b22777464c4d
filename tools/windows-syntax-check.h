// Forced first into every file that tools/windows-syntax-check.sh compiles.
// Qt's headers here come from a Linux build: the operating system is taken
// from the compiler's own macros (MinGW-w64 sets _WIN32, so Q_OS_WIN holds),
// but the build's feature settings describe Linux. Those that a Windows build
// of Qt never has are switched off here, after the settings are read once
// (the headers that read them are guarded, so they are not read again).
#pragma once

// Qt 6 runs on Windows 10 and later.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#ifndef WINVER
#define WINVER 0x0A00
#endif

#include <QtCore/qglobal.h>
#if __has_include(<QtGui/qtguiglobal.h>)
#include <QtGui/qtguiglobal.h>
#endif
#if __has_include(<QtWidgets/qtwidgetsglobal.h>)
#include <QtWidgets/qtwidgetsglobal.h>
#endif

#ifndef Q_OS_WIN
#error "Q_OS_WIN is not set: this check needs the MinGW-w64 cross compiler"
#endif

// Set only by a Linux build of Qt.
#undef QT_REDUCE_RELOCATIONS
#undef QT_VISIBILITY_AVAILABLE
#undef QT_THREADSAFE_CLOEXEC
#undef QT_FEATURE_reduce_relocations
#define QT_FEATURE_reduce_relocations -1
#undef QT_FEATURE_eventfd
#define QT_FEATURE_eventfd -1
#undef QT_FEATURE_glib
#define QT_FEATURE_glib -1
#undef QT_FEATURE_inotify
#define QT_FEATURE_inotify -1
#undef QT_FEATURE_accessibility_atspi_bridge
#define QT_FEATURE_accessibility_atspi_bridge -1
#undef QT_FEATURE_fontconfig
#define QT_FEATURE_fontconfig -1
#undef QT_FEATURE_xcb
#define QT_FEATURE_xcb -1
#undef QT_FEATURE_xcb_glx_plugin
#define QT_FEATURE_xcb_glx_plugin -1
