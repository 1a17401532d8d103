# Common compile settings for the project's own targets. Third-party headers come in as system
# includes through their imported targets, so warnings (and -Werror in CI) apply to our code only.
add_library(wren_options INTERFACE)
target_compile_options(wren_options INTERFACE -Wall -Wextra -Wno-missing-field-initializers
  -Wnon-virtual-dtor -Wsuggest-override -Wimplicit-fallthrough)
if(WREN_WERROR)
  target_compile_options(wren_options INTERFACE -Werror)
endif()
if(WREN_SANITIZE AND WREN_TSAN)
  message(FATAL_ERROR "WREN_SANITIZE and WREN_TSAN exclude each other: use a build directory for each")
endif()
if(WREN_TSAN)
  # ThreadSanitizer needs some optimisation to keep its cost bearable; -O1 keeps frames readable.
  set(_tsan -fsanitize=thread -fno-omit-frame-pointer)
  # -Wno-tsan: Asio's headers use std::atomic_thread_fence, which ThreadSanitizer does not model, and
  # GCC says so in every file that includes them. -Wno-maybe-uninitialized: at -O1 GCC 12 misreads
  # engaged std::optional values as uninitialised (the -O0 sanitizer build keeps the warning).
  # -Wno-mismatched-new-delete: at -O1 GCC 12 pairs a coroutine frame's sized delete with the wrong
  # allocation function in Asio's awaitable frames (the -O0 sanitizer build keeps the warning).
  target_compile_options(wren_options INTERFACE ${_tsan} -O1 -g1 -Wno-tsan -Wno-maybe-uninitialized
    -Wno-mismatched-new-delete)
  target_link_options(wren_options INTERFACE ${_tsan})
  # Asio counts the owners of a polymorphic executor that holds a strand (every task's executor here)
  # with a release decrement and, on the last one, an acquire fence. ThreadSanitizer does not see the
  # fence, so the last owner's delete looks like a race with any other thread's decrement: a false
  # report wherever a task's executor is copied on one thread and let go on another (the blocking
  # pool's hand-back, a task on the API client's strand joined from the main executor). Without
  # std::atomic Asio takes Boost's atomic counter, whose decrements are acquire-release read-modify-
  # writes that ThreadSanitizer models; the counts are the same. This build only.
  target_compile_definitions(wren_options INTERFACE BOOST_ASIO_DISABLE_STD_ATOMIC)
endif()
if(WREN_SANITIZE)
  # GCC's `undefined` group leaves out float-cast-overflow; a double out of an integer's range is
  # undefined behaviour all the same.
  set(_san -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow
    -fno-omit-frame-pointer)
  # UBSan's null and alignment checks instrument every access through a pointer or reference: they
  # are half the compile time of a source that instantiates Beast's or Asio's templates at -O0 (90 s
  # against 46 s for the WebSocket task). They are left out: AddressSanitizer still stops a run on any
  # access through a null pointer, and every other UBSan check stays.
  target_compile_options(wren_options INTERFACE ${_san} -fno-sanitize=null,alignment -O0 -g1)
  target_link_options(wren_options INTERFACE ${_san})
endif()
# Release: the client is a resident program, so its code is kept small: -O2 (set in the top-level
# CMakeLists.txt), each function in a section of its own and the unreferenced ones dropped at the
# link. Measured on the window bench: the executable's text 11.3 -> 9.3 MB, its resident pages
# 15.1 -> 12.7 MiB, first frames unchanged.
target_compile_options(wren_options INTERFACE $<$<CONFIG:Release>:-ffunction-sections -fdata-sections>)
target_link_options(wren_options INTERFACE $<$<CONFIG:Release>:-Wl,--gc-sections>)
# lld links the large sanitizer executables in a fraction of the time the default linker takes.
find_program(WREN_LLD ld.lld)
if(WREN_LLD)
  target_link_options(wren_options INTERFACE -fuse-ld=lld)
  # Release: the functions the start and the first minute run are laid out together at the front of
  # the text (names in cmake/startup-order.txt, made by tools/startup-order/generate), so that the
  # kernel maps a few megabytes of code instead of touching pages all over the executable. Names the
  # file lists that a build lacks are skipped.
  target_link_options(wren_options INTERFACE
    $<$<CONFIG:Release>:-Wl,--symbol-ordering-file=${PROJECT_SOURCE_DIR}/cmake/startup-order.txt>
    $<$<CONFIG:Release>:-Wl,--no-warn-symbol-ordering>)
endif()

# Precompiled headers: the standard library, Asio's coroutine core and Boost.System, which most
# sources include, parsed once per target instead of once per source (a second or more of every
# source under the sanitizers). Third-party headers only, so that a change to one of our headers
# rebuilds what includes it and no more. nlohmann/json.hpp stays out: half the sources never include
# it, and in those its share of the precompiled header costs more to load than it saves elsewhere.
# A target reuses another's (REUSE_FROM) only where the two compile with the same flags; GCC refuses
# a mismatched one and -Winvalid-pch (an error under WREN_WERROR) says so.
set(WREN_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstdint> <deque> <exception> <filesystem> <functional>
  <map> <memory> <mutex> <optional> <set> <span> <sstream> <stdexcept> <string> <string_view>
  <thread> <utility> <variant> <vector>
  <boost/asio/any_io_executor.hpp> <boost/asio/awaitable.hpp> <boost/asio/bind_cancellation_slot.hpp>
  <boost/asio/cancellation_signal.hpp> <boost/asio/co_spawn.hpp> <boost/asio/detached.hpp>
  <boost/asio/io_context.hpp> <boost/asio/post.hpp> <boost/asio/this_coro.hpp>
  <boost/asio/use_awaitable.hpp> <boost/system/system_error.hpp>)
# The test suites add GoogleTest; the Qt targets add the Qt headers nearly all of their sources name.
set(WREN_TEST_PCH_HEADERS ${WREN_PCH_HEADERS} <gtest/gtest.h>)
set(WREN_QT_PCH_HEADERS <QObject> <QString> <QVariant> <QtQml/qqmlregistration.h>)

# Unity builds: each library and each test executable compiles all its sources as one translation
# unit, so the headers its sources include (GoogleTest's macros, Asio's coroutine machinery, Beast,
# the JSON library) are parsed once and every template they share is instantiated and compiled once.
# Measured cold under the sanitizers, the four suites' sources took 1,150 CPU-seconds one by one,
# 590 in batches of 8 and 500 in batches of 16; later, on a slower day, 612 in batches of 16 and
# about 490 in batches of 32. One unit per target, measured side by side on one machine: the four
# suites 576 CPU-seconds in batches of 32 against 335 in one unit each (the core suite 234 against
# 138, 3.7 GB at most for its compiler); the core library 183 against 132 (3.3 GB).
# The price is an edit: it recompiles its target's whole unit (two minutes for the core library or
# suite). For a tree you edit, configure it with smaller batches, for example
# -DWREN_UNITY_BATCH_SIZE=32 -DWREN_LIBRARY_UNITY_BATCH_SIZE=32; 0 means one unit per target.
# A unit holds many sources, so what one source declares at namespace scope
# (its anonymous namespace included) is seen by the sources after it: each test source keeps its
# helpers and cases in a namespace named after the file (`namespace wren { namespace fooTest {`), and
# a source that cannot share a unit with others (two headers that declare one name differently) is
# left out with SKIP_UNITY_BUILD_INCLUSION.
option(WREN_UNITY_BUILD "Compile the libraries and test executables in batches (unity builds)" ON)
set(WREN_UNITY_BATCH_SIZE 0 CACHE STRING "Sources per unity batch of a test executable (0: all in one)")
set(WREN_LIBRARY_UNITY_BATCH_SIZE 0 CACHE STRING "Sources per unity batch of a library (0: all in one)")
# A unit of a whole target takes the compiler up to 4 GB: the compile steps of the libraries and the
# test executables share a pool sized to the memory this machine has free, so that a machine with
# many cores and little memory does not run out of it.
cmake_host_system_information(RESULT _free_mib QUERY AVAILABLE_PHYSICAL_MEMORY)
math(EXPR _unity_jobs "${_free_mib} / 4096")
if(_unity_jobs LESS 1)
  set(_unity_jobs 1)
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS wren_unity=${_unity_jobs})
function(wren_unity_build target)
  cmake_parse_arguments(A "" "BATCH" "" ${ARGN})
  if("${A_BATCH}" STREQUAL "")
    set(A_BATCH ${WREN_UNITY_BATCH_SIZE})
  endif()
  if(WREN_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${A_BATCH}
      JOB_POOL_COMPILE wren_unity)
    # GCC takes every source of a batch but the batch file for a header, and warns when a template of
    # one (a coroutine frame, say) holds a type from a source's anonymous namespace.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# The libraries compile in batches too. A batch is one translation unit, so a source's file-local
# helpers (its anonymous namespace) take names no other source of the same namespace uses
# (`leaseKeys`, not `keys`), and a helper several sources need lives in a header. A source that cannot
# share a unit all the same (system headers that clash, say) is listed with its reason in the
# library's APART list: it compiles on its own, as every source does without unity builds.
function(wren_keep_apart dir)
  foreach(_f IN LISTS ARGN)
    if(NOT EXISTS "${dir}/${_f}")
      message(FATAL_ERROR "wren_keep_apart: no ${dir}/${_f}")
    endif()
    set_source_files_properties("${dir}/${_f}" DIRECTORY "${dir}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

# wren_add_library(name DIR dir DEPS ... APART ...): one library per source folder, sources globbed
# so that a new type is a new header/source pair and nothing else.
function(wren_add_library name)
  cmake_parse_arguments(A "" "DIR" "DEPS;PRIVATE_DEPS;EXCLUDE;APART" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS "${A_DIR}/*.cpp")
  foreach(_ex IN LISTS A_EXCLUDE)
    list(FILTER _src EXCLUDE REGEX "${_ex}")
  endforeach()
  if(NOT _src)
    # A layer whose first type has not been written yet.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${A_DEPS} wren_options)
    return()
  endif()
  add_library(${name} STATIC ${_src})
  wren_unity_build(${name} BATCH ${WREN_LIBRARY_UNITY_BATCH_SIZE})
  wren_keep_apart("${A_DIR}" ${A_APART})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${A_DEPS} wren_options PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# wren_test_suites(text out): the GoogleTest suites (TEST, TEST_F, TEST_P, TYPED_TEST, TYPED_TEST_P
# groups) a test source's text declares, each once, in the order of their first case.
function(wren_test_suites text out)
  string(REGEX MATCHALL "\n(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([ \t\n]*[A-Za-z_][A-Za-z0-9_]*"
         _heads "\n${text}")
  set(_suites "")
  foreach(_head IN LISTS _heads)
    string(REGEX REPLACE ".*\\([ \t\n]*" "" _suite "${_head}")
    list(APPEND _suites "${_suite}")
  endforeach()
  list(REMOVE_DUPLICATES _suites)
  set(${out} "${_suites}" PARENT_SCOPE)
endfunction()

# wren_suite_filter(suite out): the --gtest_filter patterns of one suite: plain and fixture suites,
# instantiated value-parameterised ones (Prefix/Suite) and typed ones (Suite/0).
function(wren_suite_filter suite out)
  set(${out} "${suite}.*:*/${suite}.*:${suite}/*" PARENT_SCOPE)
endfunction()

# wren_add_test_suite(name DIR dir DEPS ...): one GoogleTest executable per tested layer, and one CTest
# entry per test suite (fixture or TEST group) rather than per case: under ASan a process start costs
# more than most cases, and a suite's shared peers start once. A failure still names its case in the
# output. Every entry starts under wren_test_netns (a network namespace of its own, see
# tests/support/runner/TestNetns.cpp), so peers may listen on 443 or 53 without root.
#
# Labels, for `ctest -L`: a suite is `peer` when its source file includes one of the test support
# headers that start real peers or oracle programs (LocalPeers.h, WebSocketPeers.h, NodeScript.h,
# ChildProcess.h, VpnSimPeer.h, ServiceSimulator.h, NostrRelayPeer.h) or starts a program itself
# (popen: the openssl tool, say), else `unit`. A last entry, <name>.others, runs every case the scan
# did not assign (suites made by macros, say), so no case is ever left out.
#
# A suite whose cases name an RSA chain of the test PKI (`KeyKind::rsa...` after its TEST line) needs
# the test_pki_rsa fixture (tests/CMakeLists.txt), which makes those chains once per run before it
# starts. Any chain not made ahead is still made on first use, only slower.
# SOURCES (globbing patterns) may stand in for DIR.
function(wren_add_test_suite name)
  cmake_parse_arguments(A "OWN_PCH" "DIR;LABEL" "DEPS;SOURCES" ${ARGN})
  if(A_DIR)
    list(APPEND A_SOURCES "${A_DIR}/*.cpp")
  endif()
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${A_SOURCES})
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  target_link_libraries(${name} PRIVATE ${A_DEPS} wren_test_support GTest::gmock GTest::gtest_main)
  wren_unity_build(${name})
  if(A_OWN_PCH)
    # A dependency adds compile flags of its own (-pthread with GLib): a header of its own.
    target_precompile_headers(${name} PRIVATE ${WREN_TEST_PCH_HEADERS})
  else()
    # Same flags as the test support library, whose precompiled header every suite shares.
    target_precompile_headers(${name} REUSE_FROM wren_test_support_core)
  endif()
  if(WREN_SANITIZE)
    # A position-dependent executable: the sanitizers' per-check data would otherwise cost millions of
    # relocations at every start, and each suite is a process of its own.
    target_link_options(${name} PRIVATE -no-pie)
  endif()

  set(_env "WREN_SOURCE_DIR=${PROJECT_SOURCE_DIR};WREN_BUILD_DIR=${PROJECT_BINARY_DIR}")
  set(_all_patterns "")
  set(_seen "")
  foreach(_file IN LISTS _src)
    # The scan is redone whenever a test source changes.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_file}")
    file(READ "${_file}" _text)
    set(_label unit)
    if(A_LABEL)
      set(_label ${A_LABEL})
    elseif(_text MATCHES "#include \"support/(LocalPeers|WebSocketPeers|NodeScript|ChildProcess|VpnSimPeer|ServiceSimulator|NostrRelayPeer)\\.h\""
           OR _text MATCHES "[^A-Za-z_]popen\\(")
      set(_label peer)
    endif()
    # The suites that name an RSA chain: the last TEST line before each mention.
    set(_rsa_suites "")
    string(FIND "${_text}" "KeyKind::rsa" _at)
    while(_at GREATER -1)
      string(SUBSTRING "${_text}" 0 ${_at} _before)
      string(REGEX MATCHALL "\n(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([ \t\n]*[A-Za-z_][A-Za-z0-9_]*"
             _prior "\n${_before}")
      if(_prior)
        list(GET _prior -1 _last)
        string(REGEX REPLACE ".*\\([ \t\n]*" "" _last "${_last}")
        list(APPEND _rsa_suites "${_last}")
      endif()
      math(EXPR _from "${_at} + 12")
      string(SUBSTRING "${_text}" ${_from} -1 _after)
      string(FIND "${_after}" "KeyKind::rsa" _next)
      if(_next EQUAL -1)
        break()
      endif()
      math(EXPR _at "${_from} + ${_next}")
    endwhile()
    wren_test_suites("${_text}" _suites)
    foreach(_suite IN LISTS _suites)
      if(_suite IN_LIST _seen)
        continue()
      endif()
      list(APPEND _seen "${_suite}")
      wren_suite_filter(${_suite} _patterns)
      string(APPEND _all_patterns ":${_patterns}")
      add_test(NAME ${name}.${_suite}
        COMMAND wren_test_netns $<TARGET_FILE:${name}> "--gtest_filter=${_patterns}")
      # A suite runs all its cases in one process: its bound is the sum of theirs, not one case's.
      # A suite whose every case skipped (no tc, no namespace, no peer) shows as skipped, not passed.
      set_tests_properties(${name}.${_suite} PROPERTIES LABELS ${_label} ENVIRONMENT "${_env}" TIMEOUT 600
        SKIP_REGULAR_EXPRESSION "\\[  PASSED  \\] 0 tests")
      if(_suite IN_LIST _rsa_suites)
        set_tests_properties(${name}.${_suite} PROPERTIES FIXTURES_REQUIRED test_pki_rsa)
      endif()
    endforeach()
  endforeach()
  string(SUBSTRING "${_all_patterns}" 1 -1 _all_patterns)
  add_test(NAME ${name}.others COMMAND wren_test_netns $<TARGET_FILE:${name}> "--gtest_filter=-${_all_patterns}")
  if(A_LABEL)
    set(_others_label ${A_LABEL})
  else()
    set(_others_label unit)
  endif()
  set_tests_properties(${name}.others PROPERTIES LABELS ${_others_label} ENVIRONMENT "${_env}" TIMEOUT 600)
endfunction()
