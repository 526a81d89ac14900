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

# kestrum_unity_sources(out target size sources... [ALONE files...]
#                       [APART headers...] [RENAME]):
# the test files of a program compiled up to size at a time, each group as
# one translation unit, in out. Most of a test file's compile is the headers
# every one of them reads (gtest, the fixtures, the standard library) and the
# code made for them: a group reads and makes it once. The groups include
# their files by a path relative to the group's own file, so that a group
# reads alike in every checkout of the same commit and its compile hits the
# compiler cache for a clone in another folder.
# Test files keep their helpers in anonymous namespaces under short names
# (has, run, ALICE), which clash in one translation unit: a file joins a
# group only when none of the names it defines at the start of a line
# (functions, variables, types, aliases) is defined there already, and only
# beside files that take in the same test namespaces (using namespace).
# With RENAME, a function or variable of a file that another file of the
# group defines already is renamed for that file alone (#define has
# has_unity3 around its #include), so that a helper that most files define
# for themselves (has, contains) no longer keeps them apart. The group then
# first includes every header its files include, so that no header is read
# under such a name. Types, aliases, names a using-declaration brings in,
# names of tests and names the file also reaches as a member or qualified
# (.count(), std::get) are never renamed: they keep the file out instead.
# A file that defines a macro stays alone, as does one that includes its own
# meta-object code (AUTOMOC reads only the files a target names), the files
# named in ALONE, and every file with KESTRUM_UNITY=OFF. A file that
# includes a header named in APART (as its #include names it) joins only
# files that include it too: for headers whose names hide another's, or
# define one again, where the files that read them meet those that don't.
option(KESTRUM_UNITY "Test programs compile their files in groups" ON)
function(kestrum_unity_sources out target size)
  cmake_parse_arguments(U "RENAME" "" "ALONE;APART" ${ARGN})
  set(files ${U_UNPARSED_ARGUMENTS})
  if(NOT KESTRUM_UNITY)
    set(${out} ${files} PARENT_SCOPE)
    return()
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_groups)
  set(result "")
  set(groups 0)
  list(SORT files)
  foreach(f ${files})
    get_filename_component(base ${f} NAME)
    get_filename_component(fdir ${f} DIRECTORY)
    set(alone FALSE)
    if(base IN_LIST U_ALONE)
      set(alone TRUE)
    endif()
    set(names "")
    set(own "")
    set(key "")
    set(includes "")
    file(STRINGS ${f} lines REGEX "^[A-Za-z#]")
    foreach(line IN LISTS lines)
      if(line MATCHES "^#define" OR line MATCHES "^#include \"[^\"]*\\.moc\"")
        set(alone TRUE)
      elseif(line MATCHES "^using namespace ([A-Za-z0-9_:]+)")
        set(ns ${CMAKE_MATCH_1})
        if(NOT ns MATCHES "^std")
          list(APPEND key ${ns})
        endif()
      elseif(line MATCHES "^#include +\"([^\"]+)\"")
        # A header beside the file is reached from the group by its path.
        set(header ${CMAKE_MATCH_1})
        if(header IN_LIST U_APART)
          list(APPEND key "apart:${header}")
        endif()
        if(EXISTS ${fdir}/${header})
          file(RELATIVE_PATH header ${dir} ${fdir}/${header})
        endif()
        list(APPEND includes "#include \"${header}\"")
      elseif(line MATCHES "^#include +<[^>]+>")
        list(APPEND includes "${CMAKE_MATCH_0}")
      elseif(line MATCHES "^(TEST|TYPED_TEST|INSTANTIATE_|REGISTER_|#|return|namespace|template *<[^>]*> *$)")
      elseif(line MATCHES "^(struct|class|union|enum class|enum) ([A-Za-z_][A-Za-z0-9_]*)")
        list(APPEND names ${CMAKE_MATCH_2})
      elseif(line MATCHES "^using ([A-Za-z_][A-Za-z0-9_]*) *=")
        list(APPEND names ${CMAKE_MATCH_1})
      elseif(line MATCHES "^using [A-Za-z0-9_:]*::([A-Za-z_][A-Za-z0-9_]*) *;")
        list(APPEND names ${CMAKE_MATCH_1})
      elseif(line MATCHES "^[^(=]*[ *&]([A-Za-z_][A-Za-z0-9_]*) *[(=[{;]")
        list(APPEND own ${CMAKE_MATCH_1})
        # Every name given a value on the line: "int A = 1, B = 2".
        string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]* *=[^=]" more "${line}")
        foreach(m ${more})
          string(REGEX REPLACE " *=.*" "" m "${m}")
          list(APPEND own ${m})
        endforeach()
      endif()
    endforeach()
    list(REMOVE_DUPLICATES own)
    # Which of the file's own functions and variables could be renamed.
    set(renameable "")
    if(U_RENAME AND own)
      file(READ ${f} text)
      string(REGEX MATCHALL "TEST[A-Z_]* *\\( *[A-Za-z0-9_]+ *, *[A-Za-z0-9_]+" tests "${text}")
      string(REGEX REPLACE "TEST[A-Z_]* *\\( *" "" tests "${tests}")
      string(REGEX REPLACE " *, *" ";" tests "${tests}")
      foreach(name ${own})
        if(name IN_LIST tests OR name IN_LIST names OR text MATCHES "(\\.|->|::) *${name}([^A-Za-z0-9_]|$)")
          list(APPEND names ${name})
        else()
          list(APPEND renameable ${name})
        endif()
      endforeach()
    else()
      list(APPEND names ${own})
    endif()
    if(alone)
      list(APPEND result ${f})
      continue()
    endif()
    list(SORT key)
    string(REPLACE ";" "," key "k${key}")
    # The first group of the same key with room and none of the names.
    set(into -1)
    set(i 0)
    while(i LESS groups AND into EQUAL -1)
      if(group_${i}_key STREQUAL key AND group_${i}_count LESS size)
        set(free TRUE)
        foreach(name ${names})
          if(DEFINED group_${i}_has_${name})
            set(free FALSE)
            break()
          endif()
        endforeach()
        # A renameable name of the file clashes only with a name that
        # group cannot rename, and only once renamed.
        if(free)
          foreach(name ${renameable})
            if(DEFINED group_${i}_fixed_${name})
              set(free FALSE)
              break()
            endif()
          endforeach()
        endif()
        if(free)
          set(into ${i})
        endif()
      endif()
      math(EXPR i "${i} + 1")
    endwhile()
    if(into EQUAL -1)
      set(into ${groups})
      math(EXPR groups "${groups} + 1")
      set(group_${into}_key ${key})
      set(group_${into}_count 0)
      set(group_${into}_text "")
      set(group_${into}_includes "")
      set(group_${into}_renamed FALSE)
    endif()
    set(renames "")
    foreach(name ${renameable})
      if(DEFINED group_${into}_has_${name})
        list(APPEND renames ${name})
      endif()
      set(group_${into}_has_${name} 1)
    endforeach()
    foreach(name ${names})
      set(group_${into}_has_${name} 1)
      set(group_${into}_fixed_${name} 1)
    endforeach()
    math(EXPR group_${into}_count "${group_${into}_count} + 1")
    list(APPEND group_${into}_includes ${includes})
    file(RELATIVE_PATH rel ${dir} ${f})
    if(renames)
      set(group_${into}_renamed TRUE)
      foreach(name ${renames})
        string(APPEND group_${into}_text "#define ${name} ${name}_unity${group_${into}_count}\n")
      endforeach()
      string(APPEND group_${into}_text "#include \"${rel}\"\n")
      foreach(name ${renames})
        string(APPEND group_${into}_text "#undef ${name}\n")
      endforeach()
    else()
      string(APPEND group_${into}_text "#include \"${rel}\"\n")
    endif()
  endforeach()
  if(groups GREATER 0)
    math(EXPR last "${groups} - 1")
    foreach(i RANGE ${last})
      set(unit ${dir}/group-${i}.cpp)
      if(group_${i}_count EQUAL 1)
        string(REGEX REPLACE "^#include \"(.*)\"\n$" "\\1" rel "${group_${i}_text}")
        get_filename_component(unit ${dir}/${rel} ABSOLUTE)
      else()
        set(head "")
        if(group_${i}_renamed)
          list(REMOVE_DUPLICATES group_${i}_includes)
          string(REPLACE ";" "\n" head "${group_${i}_includes}")
          set(head "// Every header first, read under no renamed name.\n${head}\n")
        endif()
        file(CONFIGURE OUTPUT ${unit} CONTENT "// The test files of ${target}, compiled as one.\n${head}${group_${i}_text}" @ONLY)
        # A fixture in a file's anonymous namespace is in an included file
        # here, which g++ warns of as it would in a header.
        set_source_files_properties(${unit} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
      endif()
      list(APPEND result ${unit})
    endforeach()
  endif()
  # Groups of an earlier set of files are not left beside these.
  file(GLOB old ${dir}/group-*.cpp)
  foreach(g ${old})
    if(NOT g IN_LIST result)
      file(REMOVE ${g})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
