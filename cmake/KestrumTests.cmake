# How tests are registered with ctest: each test program by kind, with its
# labels and what ctest needs to run many of them side by side.
#   unit     in-process, no peers
#   server   waits on real servers, helpers or peers on 127.0.0.1
#   browser  drives headless Chromium as well (several processes a test)
#   e2e      a whole program under a display
#
# kestrum_discover_tests(target kind [LABELS extra...] [ENVIRONMENT var=value...]
#                        [TIMEOUT seconds])
# LABELS and ENVIRONMENT are lists, which gtest_discover_tests (CMake 3.25)
# cannot pass through its PROPERTIES: every item after the first would be read
# as a property name of its own. So they are set by a file that ctest reads
# after the discovered tests, over the list discovery leaves in <target>_TESTS.
# KESTRUM_BUILD_TESTS picks the test programs a plain build makes: all, none,
# inside (unit and server), outside (e2e and browser) or inside+e2e. scripts/test
# runs each half in one tree only, so the other tree need not compile it, and
# a share of the e2e runs in the sanitizer tree as well; ctest lists a program
# left out as <target>_NOT_BUILT, which carries no label.
set(KESTRUM_BUILD_TESTS all CACHE STRING
    "Test programs a plain build makes: all, none, inside, outside or inside+e2e")
set_property(CACHE KESTRUM_BUILD_TESTS PROPERTY STRINGS all none inside outside inside+e2e)
# KESTRUM_TEST_SHARDS=ON registers each in-process or server test program as
# a few ctest entries that each run a share of its tests in one process
# (gtest's own sharding), not one entry per test. A full run then starts a
# few dozen processes instead of thousands: under the sanitizers a start
# costs 0.2 to 0.4 s of CPU, a third of what the tests themselves take on a
# two-core machine. Each share writes its results to Testing/gtest/, which
# scripts/test reads back for the names of tests that failed or skipped.
# Off, each test is an entry of its own, for ctest -R NAME.
option(KESTRUM_TEST_SHARDS "Run unit and server test programs in shares, one process a share" OFF)

function(kestrum_discover_tests target kind)
  cmake_parse_arguments(K "" "TIMEOUT" "LABELS;ENVIRONMENT" ${ARGN})
  kestrum_test_code(${target})
  set(half inside)
  if(kind STREQUAL "browser" OR kind STREQUAL "e2e")
    set(half outside)
  endif()
  set(built FALSE)
  if(KESTRUM_BUILD_TESTS STREQUAL "all" OR KESTRUM_BUILD_TESTS STREQUAL half)
    set(built TRUE)
  elseif(KESTRUM_BUILD_TESTS STREQUAL "inside+e2e" AND (half STREQUAL "inside" OR kind STREQUAL "e2e"))
    set(built TRUE)
  endif()
  if(NOT built)
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
  set(processors 1)
  set(timeout 120)
  if(kind STREQUAL "browser" OR kind STREQUAL "e2e")
    set(processors 2)
    # A walk through many pages in several browsers takes minutes on a
    # loaded two-core machine, more under the sanitizers.
    set(timeout 600)
  endif()
  if(NOT K_TIMEOUT)
    set(K_TIMEOUT ${timeout})
  endif()
  if(KESTRUM_TEST_SHARDS AND half STREQUAL "inside")
    _kestrum_test_shares(${target} ${kind} "${K_LABELS}" "${K_ENVIRONMENT}")
    return()
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${K_TIMEOUT})
  set(labels ${K_LABELS} ${kind})
  # e2e runs go side by side: each starts an X server on a display number
  # of its own (cl/tests/e2e/display.sh).
  set(extra "")
  if(K_ENVIRONMENT)
    set(extra "${extra}\n      ENVIRONMENT [==[${K_ENVIRONMENT}]==]")
  endif()
  set(props ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
  file(WRITE ${props}
       "if(DEFINED ${target}_TESTS)\n"
       "  set_tests_properties(\${${target}_TESTS} PROPERTIES\n"
       "      LABELS [==[${labels}]==]\n"
       "      PROCESSORS ${processors}${extra})\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props})
endfunction()

# The shares of one program. Server tests mostly wait on what they started,
# so they get more shares, to run side by side. A share holds dozens of
# tests, so its time limit is theirs together. A program the tree does not
# build gets no entries.
function(_kestrum_test_shares target kind labels environment)
  if(KESTRUM_BUILD_TESTS MATCHES "^(all|inside|inside\\+e2e)$")
    set(shares 4)
    if(kind STREQUAL "server")
      set(shares 16)
    endif()
    set(out ${CMAKE_BINARY_DIR}/Testing/gtest)
    set(labels ${labels} ${kind})
    math(EXPR last "${shares} - 1")
    foreach(i RANGE ${last})
      set(name ${target}/share-${i})
      set(env ${environment} GTEST_TOTAL_SHARDS=${shares} GTEST_SHARD_INDEX=${i})
      add_test(NAME ${name} COMMAND ${target} --gtest_output=xml:${out}/${target}-${i}.xml)
      set_tests_properties(${name} PROPERTIES
          LABELS "${labels}"
          PROCESSORS 1
          TIMEOUT 900
          ENVIRONMENT "${env}")
    endforeach()
  endif()
endfunction()

# Sorts test sources by kind into <out>_unit, <out>_server and <out>_browser:
# a file is browser when it (or a header of headers it includes) drives
# Chromium, else server when it starts programs, else unit.
function(kestrum_test_kinds sources headers out)
  set(browser_h "")
  set(server_h "")
  # Two rounds carry a kind through a header that includes another.
  foreach(round 1 2)
    foreach(h ${headers})
      get_filename_component(name ${h} NAME)
      file(READ ${h} text)
      _kestrum_kind("${text}" "${browser_h}" "${server_h}" kind)
      if(kind STREQUAL "browser")
        list(APPEND browser_h ${name})
      elseif(kind STREQUAL "server")
        list(APPEND server_h ${name})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES browser_h)
    list(REMOVE_DUPLICATES server_h)
  endforeach()
  set(unit "")
  set(server "")
  set(browser "")
  foreach(f ${sources})
    file(READ ${f} text)
    _kestrum_kind("${text}" "${browser_h}" "${server_h}" kind)
    list(APPEND ${kind} ${f})
  endforeach()
  set(${out}_unit "${unit}" PARENT_SCOPE)
  set(${out}_server "${server}" PARENT_SCOPE)
  set(${out}_browser "${browser}" PARENT_SCOPE)
endfunction()

# True in out when text includes one of the headers by name.
function(_kestrum_includes_any text headers out)
  set(found FALSE)
  foreach(h ${headers})
    string(FIND "${text}" "\"${h}\"" at)
    if(at GREATER -1)
      set(found TRUE)
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(_kestrum_kind text browser_h server_h out)
  _kestrum_includes_any("${text}" "${browser_h}" browser_include)
  _kestrum_includes_any("${text}" "${server_h}" server_include)
  if(text MATCHES "browser_driver\\.h|chromium" OR browser_include)
    set(kind browser)
  elseif(text MATCHES "ServerRun|bin_path\\(|run_program\\(|ktest::Process|kestrumsvr" OR server_include)
    set(kind server)
  else()
    set(kind unit)
  endif()
  set(${out} ${kind} PARENT_SCOPE)
endfunction()

# Test code is compiled without optimisation: it mostly waits on what it
# drives, and optimising it (above all under the sanitizers) cost most of the
# build's time. The libraries under test keep the build type's flags.
# Under the sanitizers the test code itself is checked by ASan alone: UBSan's
# checks over the expanded assertions and fixtures made a test file's compile
# half as long again, and test programs were most of the sanitizer build. The
# code under test keeps both.
function(kestrum_test_code target)
  target_compile_options(${target} PRIVATE -O0)
  if(KESTRUM_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# Qt's test module gives every file that links it the test program's build
# and source folders as absolute paths, for QFINDTESTDATA, which no test here
# uses. They made each compile of a Qt test program differ between two
# checkouts, so that ccache missed for a clone in another folder; they are
# dropped from the module's definitions.
function(kestrum_qt_test_defines)
  get_target_property(defs Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
  list(FILTER defs EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
  set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${defs}")
endfunction()

include(KestrumUnity)
