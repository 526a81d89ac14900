# A program that another one carries as data, such as the extractor at the
# front of every client package. Both the main tree and the fuzz tree (a
# project of its own) take it from here:
#
#   include(EmbedProgram)
#   kestrum_embed_program(PROGRAM name SYMBOL symbol INTO target SOURCES ...
#                         [INCLUDE_DIRS ...] [LIBRARIES ...])
#
# builds the program name from SOURCES as a program of this platform
# (small, stripped, without the sanitizers: it runs on other machines), and
# adds to target a generated source holding its bytes as the array symbol
# and its length as symbol_size.
#
# The generation step runs this file as a script:
#   cmake -DIN=FILE -DOUT=SOURCE -DNAME=SYMBOL -P EmbedProgram.cmake

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${IN}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
  file(WRITE "${OUT}.new"
    "// Made at build time from ${NAME}'s program file.\n"
    "#include <cstddef>\n"
    "extern const unsigned char ${NAME}[] = {${body}};\n"
    "extern const size_t ${NAME}_size = ${size};\n")
  file(RENAME "${OUT}.new" "${OUT}")
  return()
endif()

function(kestrum_embed_program)
  cmake_parse_arguments(PARSE_ARGV 0 EMBED "" "PROGRAM;SYMBOL;INTO" "SOURCES;INCLUDE_DIRS;LIBRARIES")
  foreach(arg PROGRAM SYMBOL INTO SOURCES)
    if(NOT EMBED_${arg})
      message(FATAL_ERROR "kestrum_embed_program: ${arg} is missing")
    endif()
  endforeach()
  add_executable(${EMBED_PROGRAM} ${EMBED_SOURCES})
  target_include_directories(${EMBED_PROGRAM} PRIVATE ${EMBED_INCLUDE_DIRS})
  target_link_libraries(${EMBED_PROGRAM} PRIVATE ${EMBED_LIBRARIES})
  target_compile_options(${EMBED_PROGRAM} PRIVATE -Os -fno-sanitize=all)
  target_link_options(${EMBED_PROGRAM} PRIVATE -fno-sanitize=all -s)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${EMBED_SYMBOL}.cpp)
  add_custom_command(OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DIN=$<TARGET_FILE:${EMBED_PROGRAM}> -DOUT=${source} -DNAME=${EMBED_SYMBOL}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    DEPENDS ${EMBED_PROGRAM} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    VERBATIM)
  target_sources(${EMBED_INTO} PRIVATE ${source})
endfunction()
