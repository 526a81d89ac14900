# Precompiled headers for the Qt-heavy client targets and the server's
# library: most of a client compile is spent parsing Qt, gtest and the
# standard library, the same in every file, and half of a server module's. Only system headers go in (by <name>), never ours: the
# precompiled header then reads alike in every checkout, so that its compile
# hits ccache for a clone in another folder, and a change of ours rebuilds no
# more than before.
#
# A target's files may use what the header holds without including it, so
# each file still includes what it uses (the build without a compiler cache
# or with KESTRUM_PCH=OFF shows a file that does not).
option(KESTRUM_PCH "Precompiled headers for the client's Qt targets and the server library" ON)

set(KESTRUM_PCH_STD
    <algorithm> <cstdint> <cstdlib> <cstring> <ctime> <filesystem> <fstream> <functional>
    <map> <memory> <set> <sstream> <string> <utility> <vector>
    <sys/stat.h> <unistd.h>)
# The server's modules and the client's core layer (no Qt): the headers
# most of their files include, and no others. A header a file does not
# include could change what its names mean: a POSIX or time header's global
# names (link, timezone) meet the modules' own, and <tuple>, which
# <algorithm>, <functional>, <memory> and the hash maps bring, lets a call
# apply(key, value) on strings find std::apply before the file's own.
set(KESTRUM_PCH_SERVER <cerrno> <cstdint> <cstdio> <cstdlib> <cstring> <string> <vector>)
set(KESTRUM_PCH_CORE ${KESTRUM_PCH_SERVER})
set(KESTRUM_PCH_QT
    <QAction> <QApplication> <QEvent> <QFontMetrics> <QHBoxLayout> <QImage> <QKeyEvent>
    <QLabel> <QLineEdit> <QMenu> <QMenuBar> <QMouseEvent> <QObject> <QPainter>
    <QPlainTextEdit> <QPointer> <QTimer> <QVBoxLayout> <QWidget>)

# kestrum_pch(TARGET [QT] [GTEST] [QTEST] [SERVER] [CORE]): gives TARGET a
# precompiled header of the standard headers above, with Qt Widgets, gtest
# and QTest where asked; SERVER or CORE, that set alone. A target's files
# that stamp __DATE__ or __TIME__ compile in a library of their own: the
# compiler-cache allowances below would let a cached object keep an earlier
# build's stamp.
function(kestrum_pch target)
  if(NOT KESTRUM_PCH)
    return()
  endif()
  cmake_parse_arguments(P "QT;GTEST;QTEST;SERVER;CORE" "" "" ${ARGN})
  set(headers ${KESTRUM_PCH_STD})
  if(P_SERVER)
    set(headers ${KESTRUM_PCH_SERVER})
  elseif(P_CORE)
    set(headers ${KESTRUM_PCH_CORE})
  endif()
  if(P_GTEST)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  if(P_QT)
    list(APPEND headers ${KESTRUM_PCH_QT})
  endif()
  if(P_QTEST)
    list(APPEND headers <QTest>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  # ccache caches both the header's compile and the files that use it, but
  # only with these allowances: it cannot see __DATE__ or a #define through a
  # precompiled header, and the header is written just before its users
  # compile. None of these targets uses the time macros; the rest of the
  # build keeps ccache's strict checks.
  get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
  if(launcher MATCHES "ccache")
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
        "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${launcher}")
  endif()
endfunction()
