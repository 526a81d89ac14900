# The client's pictures, drawn from the SVG sources in cl/icons/svg at build
# time by kestrum-iconc (cl/icons/iconc.cpp, on Qt's SVG module) at the sizes
# their uses ask for:
#   tray0 .. tray11   the tray pictures, at the notification areas' sizes
#   msg0 .. msg8      the main window's message list pictures (16 x 13)
#   state0 .. state5  the discussion window's article states (16 x 16)
# built into the program as resources :/icons/NAME-SIZE.png, with main.svg
# as :/icons/main.svg (the icon theme's scalable picture); and, beside
# the programs, main.ico (the program's icon, which the menu and start-up
# entries show) and the row and line pictures that the client reads as GIF
# files (watch, ignore, signature, cross, encrypted, tick), which the
# server's data folders and installations ship in img too (scripts/data-files).
find_package(Qt6 6.4 QUIET COMPONENTS Svg)
if(NOT Qt6Svg_FOUND)
  message(FATAL_ERROR "The client's icons are drawn with Qt's SVG module, which is missing: "
                      "install the Debian package qt6-svg-dev (scripts/setup does).")
endif()

set(ICON_SVG ${CMAKE_CURRENT_LIST_DIR}/svg)
set(ICON_OUT ${CMAKE_CURRENT_BINARY_DIR}/icons)
file(MAKE_DIRECTORY ${ICON_OUT})
add_executable(kestrum-iconc ${CMAKE_CURRENT_LIST_DIR}/iconc.cpp)
target_link_libraries(kestrum-iconc PRIVATE Qt6::Svg Qt6::Gui)
set_target_properties(kestrum-iconc PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ICON_OUT} AUTOMOC OFF)
# A build tool: the sanitizer build's leak report on Qt's start-up would fail the build.
set(ICONC ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen $<TARGET_FILE:kestrum-iconc>)

# icon_pngs(OUT NAME SIZE...): NAME.svg drawn as NAME-SIZE.png, the files in OUT.
function(icon_pngs out name)
  set(files)
  foreach(size ${ARGN})
    list(APPEND files ${ICON_OUT}/${name}-${size}.png)
  endforeach()
  add_custom_command(OUTPUT ${files}
                     COMMAND ${ICONC} png ${ICON_SVG}/${name}.svg ${ICON_OUT}/${name} ${ARGN}
                     DEPENDS kestrum-iconc ${ICON_SVG}/${name}.svg
                     COMMENT "Drawing ${name} at ${ARGN}" VERBATIM)
  set(${out} ${${out}} ${files} PARENT_SCOPE)
endfunction()

set(ICON_RESOURCES)
foreach(n RANGE 11)
  icon_pngs(ICON_RESOURCES tray${n} 16 22 24 32 48 64)
endforeach()
foreach(n RANGE 8)
  icon_pngs(ICON_RESOURCES msg${n} 16x13)
endforeach()
foreach(n RANGE 5)
  icon_pngs(ICON_RESOURCES state${n} 16)
endforeach()
# The program's icon as drawn, which the client puts into the user's icon theme.
configure_file(${ICON_SVG}/main.svg ${ICON_OUT}/main.svg COPYONLY)
list(APPEND ICON_RESOURCES ${ICON_OUT}/main.svg)
qt_add_resources(kestrum_client_forms client_icons PREFIX /icons BASE ${ICON_OUT} FILES ${ICON_RESOURCES})

# Files beside the programs: the program's icon, and the GIF pictures at the
# size the lists draw them.
set(ICON_FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/main.ico)
add_custom_command(OUTPUT ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/main.ico
                   COMMAND ${ICONC} ico ${ICON_SVG}/main.svg ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/main.ico
                           16 24 32 48 64 128 256
                   DEPENDS kestrum-iconc ${ICON_SVG}/main.svg
                   COMMENT "Drawing main.ico" VERBATIM)
foreach(picture watch:14 ignore:14 signature:13 cross:13 encrypted:13 tick:13)
  string(REPLACE ":" ";" picture ${picture})
  list(GET picture 0 name)
  list(GET picture 1 size)
  add_custom_command(OUTPUT ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name}.gif
                     COMMAND ${ICONC} gif ${ICON_SVG}/${name}.svg ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name}.gif ${size}
                     DEPENDS kestrum-iconc ${ICON_SVG}/${name}.svg
                     COMMENT "Drawing ${name}.gif" VERBATIM)
  list(APPEND ICON_FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name}.gif)
endforeach()
add_custom_target(client_icon_files ALL DEPENDS ${ICON_FILES})
add_dependencies(MivraClient client_icon_files)
